// The phone server: the link table, its start and stop, and the two direct-mode listeners. The
// main controller derives from it and supplies what the server needs of its owner (settings,
// lamps, and a wait for worker threads that keeps serving what they send to it).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/picture.h"
#include "link/link_messages.h"
#include "link/link_settings.h"
#include "link/phone_link.h"
#include "link/status_lamps.h"
#include "platform/socket.h"
#include "platform/threading.h"

class PhoneServer {
 public:
  PhoneServer();
  virtual ~PhoneServer();
  PhoneServer(const PhoneServer&) = delete;
  PhoneServer& operator=(const PhoneServer&) = delete;

  // Each does nothing in the state it would reach.
  void StartServer();
  void StopServer();

  void CreateLinks();
  void DestroyLinks();
  void StartListeners();
  void StopListeners();

  // What the server needs of its owner.
  virtual LinkSettings CurrentLinkSettings() const = 0;
  // The MaxFrameRate setting alone, read for every frame sent: no copy of the texts.
  virtual std::int32_t MinimumFrameInterval() const = 0;
  // Shows a lamp; from a worker thread it returns once the main thread has shown it.
  virtual void SetLamp(int lamp, LampColor color) = 0;
  // Waits up to `milliseconds` for a worker thread to end; true when it has.
  virtual bool WaitForWorker(platform::Thread& thread, std::uint32_t milliseconds);
  // Posts a request naming `link` to the main window; false when the window takes no more.
  virtual bool PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) = 0;
  // Camera pictures for the streaming threads and the main window's thread: camera `camera`'s
  // picture (none when it gives none), or the NO VIDEO picture for an index with no camera.
  virtual std::unique_ptr<imaging::Picture> CameraFrame(int camera, int width, int height) = 0;
  virtual int CameraCount() const = 0;
  virtual bool IsCameraRecording(int camera) = 0;
  // The recording of one camera, switched from a command thread or the main window's thread.
  virtual void StartCameraRecording(int camera) = 0;
  virtual void StopCameraRecording(int camera) = 0;
  // The "Connecting..." window: shown with its bar at `position` of 0 to 100, moved, hidden.
  virtual void ShowConnecting(int position) = 0;
  virtual void SetConnectingProgress(int position) = 0;
  virtual void HideConnecting() = 0;

  std::shared_ptr<PhoneLink> FindLink(const std::string& phoneId) const;

  std::array<std::shared_ptr<PhoneLink>, kMaxLinks> m_links;
  std::int32_t m_linkCount = 0;
  std::atomic<bool> m_serverStopped{true};

  platform::Thread m_streamListener;
  platform::Thread m_cmdListener;
  platform::SocketSlot m_listenStream;
  platform::SocketSlot m_listenCmd;

  // The address the listeners bind; tests hand in loopback.
  std::function<std::uint32_t()> m_listenAddress = platform::DefaultListenAddress;
  // How long a client may take to identify itself before its connection is dropped; each
  // listener reads the identifications of up to 64 connections at a time.
  std::uint32_t m_identificationTimeoutMs = 10000;
  // Link timings, handed to every link CreateLinks builds; tests shorten them.
  LinkTimings m_linkTimings;

 private:
  void StreamListenerThread();
  void CommandListenerThread();
  void ListenerLoop(Channel channel);
  bool OpenListeningSocket(platform::SocketSlot& slot, std::uint16_t port);
  // Hands an identified connection to the link of its phone ID, or refuses it.
  void ServeClient(Channel channel, platform::SocketHandle socket, const std::string& phoneId);
};
