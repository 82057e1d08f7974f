// The command channel: acknowledgements, camera switching, recording commands and standby.
#include "link/channel_io.h"
#include "link/link_messages.h"
#include "link/phone_link.h"
#include "link/phone_server.h"

PhoneLink::Conversation PhoneLink::CommandConversation(bool admitted, std::stop_token stop) {
  if (!PasswordAccepted(Channel::Command, admitted, stop)) return Conversation::PasswordRefused;
  CommandLoop(stop);
  return Conversation::Ended;
}

void PhoneLink::CommandLoop(std::stop_token stop) {
  char buffer[kFixedTextBuffer];
  while (!stop.stop_requested()) {
    RecvTextFixed(channels.m_sockCmd, buffer);
    const wire::Command command = wire::ParseCommand(buffer);
    switch (command.kind) {
      case wire::CommandKind::Acknowledgement:
        pace.Acknowledge(command.frameNumber, command.frameRate);
        break;
      case wire::CommandKind::RecordCamera:
        owner->StartCameraRecording(command.camera);
        break;
      case wire::CommandKind::StopRecordingCamera:
        owner->StopCameraRecording(command.camera);
        break;
      case wire::CommandKind::Standby:
        Standby(stop);
        break;
      case wire::CommandKind::NextCamera:
        owner->PostLinkRequest(WM_NEXT_CAMERA, shared_from_this());
        break;
      case wire::CommandKind::PrevCamera:
        owner->PostLinkRequest(WM_PREV_CAMERA, shared_from_this());
        break;
      case wire::CommandKind::StartRecording:
        owner->PostLinkRequest(WM_START_RECORDING, shared_from_this());
        break;
      case wire::CommandKind::StopRecording:
        owner->PostLinkRequest(WM_STOP_RECORDING, shared_from_this());
        break;
      case wire::CommandKind::Unknown:
        return;
    }
  }
}

void PhoneLink::Standby(std::stop_token stop) {
  // Cleared before "SERSBY", so a "STREAM" the phone sends as soon as it reads it ends this
  // standby whenever it arrives.
  standby.alert = false;
  SendText(channels.m_sockCmd, wire::kStandbyAnswer);
  standby.alertEvent.Reset();
  pace.streaming = false;
  StartStandby(stop);
  while (!standby.alertEvent.Wait(timings_.keepAliveMs)) SendText(channels.m_sockCmd, wire::kKeepAlive);
  SendText(channels.m_sockCmd, wire::kMotion);
}

void PhoneLink::StartStandby(std::stop_token stop) {
  if (standby.standbyActive.exchange(true)) return;
  {
    std::lock_guard lock(standbyMutex_);
    // A previous standby thread is past its last wait: it is joined, never left running.
    standbyThread.Join();
    standbyThread = platform::Thread([this, stop] { StandbyThread(stop); });
  }
  status_.SetWatching(index, true);
  status_.SetStreaming(index, false);
}

bool PhoneLink::StandbyRunning() {
  std::lock_guard lock(standbyMutex_);
  return standbyThread.Running();
}

bool PhoneLink::CheckMotionOnce() {
  if (!owner->PostLinkRequest(WM_MOTION_CHECK, shared_from_this())) return false;
  standby.motionChecked.Wait();
  standby.motionChecked.Reset();
  return true;
}

void PhoneLink::StandbyThread(std::stop_token stop) {
  // The first check renews the cameras' motion references and reports nothing.
  standby.renewingMotion = true;
  bool served = CheckMotionOnce();
  standby.renewingMotion = false;
  while (served && !standby.alert && !stop.stop_requested()) {
    served = CheckMotionOnce();
    platform::Sleep(100);
  }
  if (channels.BothOpen()) status_.SetStreaming(index, true);
  // Done before the command thread is woken, so a "STANDBY" that follows its "MOTION" at once
  // finds no standby running and starts a new one rather than waiting for this one.
  status_.SetWatching(index, false);
  standby.standbyActive = false;
  standby.alertEvent.Set();
}
