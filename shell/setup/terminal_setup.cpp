#include "shell/setup/terminal_setup.h"

#include "capture/ip_cams_list_dlg.h"
#include "dvr/recording_settings_dlg.h"
#include "platform/paths.h"
#include "shell/first_run_setup.h"
#include "shell/dialogs/web_viewer_command.h"
#include "shell/recording_settings_record.h"
#include "shell/settings_store.h"
#include "shell/setup/questions.h"
#include "shell/setup/terminal_message_boxes.h"
#include "shell/setup/terminal_renderer.h"
#include "ui/application.h"

namespace {

// The steps, on the record being loaded (a first run) or loaded. False when a save failed.
bool RunSteps(ServerSettings& settings, IPCameraList& cameras) {
  // Nothing serves phones here, so Access Settings has no server to restart.
  bool saved = true;
  RunFirstRunSetup(settings, SaveWholeRecord(settings, cameras, saved), [] {}, nullptr);
  CIPCamsListDlg list(cameras, [&saved](const IPCameraList& edited) {
    const bool ok = SaveIPCameras(edited);
    saved = saved && ok;
    return ok;
  });
  list.DoModal();
  dvr::DVRSettings edited = RecordingSettingsOf(settings);
  if (RunRecordingSettingsCommand(edited, nullptr)) {
    SaveWholeRecord(settings, cameras, saved)(
        RecordingSettingsChange([&edited](dvr::DVRSettings& d) { TakeRecordingSettings(edited, d); }));
  }
  RunWebViewerCommand(settings, platform::SettingsFolder(), SaveWholeRecord(settings, cameras, saved), nullptr);
  return saved;
}

class CSetupApp final : public ui::Application {
 public:
  explicit CSetupApp(Terminal& terminal) : ui::Application("Orvelo Server"), terminal_(terminal) {}

 protected:
  bool InitInstance() override {
    terminal_.Write("Orvelo Server set-up: the settings in " + platform::SettingsFolder() +
                    ".\nEnter keeps the value in brackets; '" + kEmptyAnswer + "' empties a text.\n");
    ServerSettings settings;
    IPCameraList cameras;
    bool firstRun = false;
    bool saved = true;
    const bool loaded = LoadSettings(settings, cameras, [&](ServerSettings& s) {
      firstRun = true;
      saved = RunSteps(s, cameras);
      return saved;
    });
    if (loaded && !firstRun) saved = RunSteps(settings, cameras);
    if (!loaded || !saved) {
      terminal_.Write("\nNot every step could be saved: see the messages above.\n");
      status_ = 1;
    } else if (terminal_.Ended()) {
      terminal_.Write("\nThe input ended: the steps confirmed before are saved, the others are not.\n");
      status_ = 1;
    } else {
      terminal_.Write("\nThe settings are saved. 'orvelo-server --headless' serves with them.\n");
      status_ = 0;
    }
    return false;
  }
  int ExitInstance() override { return status_; }

 private:
  Terminal& terminal_;
  int status_ = 1;
};

}  // namespace

int RunTerminalSetup(int in, int out) {
  Terminal terminal(in, out);
  TerminalRenderer renderer(terminal);
  TerminalMessageBoxes boxes(terminal);
  CSetupApp app(terminal);
  return app.Run();
}
