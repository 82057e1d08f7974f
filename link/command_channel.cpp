// The command channel: acknowledgements, camera switching, recording commands and standby.
#include <cstring>

#include "link/channel_io.h"
#include "link/link_messages.h"
#include "link/phone_link.h"
#include "link/phone_server.h"

namespace {

std::uint32_t LittleEndian(const char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

}  // namespace

PhoneLink::Conversation PhoneLink::CommandConversation() {
  if (!PasswordAccepted(m_sockCmd)) return Conversation::PasswordRefused;
  CommandLoop();
  return Conversation::Ended;
}

void PhoneLink::CommandLoop() {
  char command[kFixedTextBuffer];
  while (!stopCmd) {
    // Cleared for every command, so the fields of a short token read as zeros rather than as
    // what an earlier command left behind.
    std::memset(command, 0, sizeof command);
    RecvTextFixed(m_sockCmd, command);
    if (command[0] == 'F') {
      ackCounter = LittleEndian(command + 1, 2);
      phoneFrameRate = LittleEndian(command + 3, 4);
    } else if (command[0] == 'R') {
      owner->StartCameraRecording(static_cast<std::uint8_t>(command[1]));
    } else if (command[0] == 'N' && command[1] == 'R') {
      owner->StopCameraRecording(static_cast<std::uint8_t>(command[2]));
    } else if (std::strcmp(command, "STANDBY") == 0) {
      Standby();
    } else if (std::strcmp(command, "NEXTCAM") == 0) {
      owner->PostLinkRequest(WM_NEXT_CAMERA, shared_from_this());
    } else if (std::strcmp(command, "PREVCAM") == 0) {
      owner->PostLinkRequest(WM_PREV_CAMERA, shared_from_this());
    } else if (std::strcmp(command, "STARTRE") == 0) {
      owner->PostLinkRequest(WM_START_RECORDING, shared_from_this());
    } else if (std::strcmp(command, "STOPREC") == 0) {
      owner->PostLinkRequest(WM_STOP_RECORDING, shared_from_this());
    } else {
      return;
    }
  }
}

void PhoneLink::Standby() {
  // Cleared before "SERSBY", so a "STREAM" the phone sends as soon as it reads it ends this
  // standby whenever it arrives.
  alert = false;
  SendText(m_sockCmd, "SERSBY");
  alertEvent.Reset();
  streaming = false;
  StartStandby();
  while (!alertEvent.Wait(timings_.keepAliveMs)) SendText(m_sockCmd, "KEEPAL");
  SendText(m_sockCmd, "MOTION");
}

void PhoneLink::StartStandby() {
  if (standbyActive.exchange(true)) return;
  {
    std::lock_guard lock(standbyMutex_);
    std::shared_ptr<PhoneLink> self = shared_from_this();
    standbyThread = platform::Thread([self] { self->StandbyThread(); });
  }
  owner->SetLamp(kMotionLamp, LampColor::Green);
  owner->SetLamp(kStreamingLamp, LampColor::Grey);
}

bool PhoneLink::StandbyRunning() {
  std::lock_guard lock(standbyMutex_);
  return standbyThread.Running();
}

bool PhoneLink::CheckMotionOnce() {
  if (!owner->PostLinkRequest(WM_MOTION_CHECK, shared_from_this())) return false;
  motionChecked.Wait();
  motionChecked.Reset();
  return true;
}

void PhoneLink::StandbyThread() {
  // The first check renews the cameras' motion references and reports nothing.
  renewingMotion = true;
  bool served = CheckMotionOnce();
  renewingMotion = false;
  while (served && !alert && !stopCmd) {
    served = CheckMotionOnce();
    platform::Sleep(100);
  }
  if (!m_sockStream.Empty() && !m_sockCmd.Empty()) owner->SetLamp(kStreamingLamp, LampColor::Green);
  // Done before the command thread is woken, so a "STANDBY" that follows its "MOTION" at once
  // finds no standby running and starts a new one rather than waiting for this one.
  owner->SetLamp(kMotionLamp, LampColor::Grey);
  standbyActive = false;
  alertEvent.Set();
}
