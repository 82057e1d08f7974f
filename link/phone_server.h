// The phone server: the link table, its start and stop, and the two direct-mode listeners. Its
// owner, the server core, supplies what the server and its links need (settings, lamps, cameras,
// and the link threads' requests).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/link_messages.h"
#include "link/link_settings.h"
#include "link/password_throttle.h"
#include "link/pending_identifications.h"
#include "link/phone_link.h"
#include "link/phone_server_owner.h"
#include "link/server_status.h"
#include "platform/socket.h"
#include "platform/threading.h"

class PhoneServer {
 public:
  // `owner` outlives the server; links are given it too.
  explicit PhoneServer(PhoneServerOwner& owner);
  ~PhoneServer();
  PhoneServer(const PhoneServer&) = delete;
  PhoneServer& operator=(const PhoneServer&) = delete;

  // Each does nothing in the state it would reach.
  void StartServer();
  void StopServer();

  void CreateLinks();
  void DestroyLinks();
  void StartListeners();
  void StopListeners();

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
  // The password checks of every link, kept across restarts of the server so a guesser gains
  // nothing by a change of settings.
  PasswordThrottle m_passwordThrottle;

 private:
  // `stop`: the listener's own, requested by StopListeners.
  void StreamListenerThread(std::stop_token stop);
  void CommandListenerThread(std::stop_token stop);
  void ListenerLoop(Channel channel, std::stop_token stop);
  // Makes, binds and listens on the port's socket, trying again after a pause until it does or
  // the server stops (false). The first failure is reported with the system's reason.
  bool OpenListeningSocket(platform::SocketSlot& slot, std::uint16_t port, std::stop_token stop);
  // The pause before the next attempt to open a port or accept; false when the server stops.
  bool PauseBeforeRetry(std::stop_token stop);
  // Hands an identified connection to the link of its phone ID, or refuses it.
  void ServeClient(Channel channel, const PendingIdentifications::Identified& identified);

  PhoneServerOwner& m_owner;
  ServerStatus m_status;
};
