// A test hook: plays a user's input, read from a file, into the windows as they open, through
// their widgets as a user's keys and clicks would, and reports each window that opens on
// standard error ("ui-script: shown <template>"). The end-to-end tests and the start-up
// measurement use it; the program installs it only when asked to (see main.cpp).
//
// One step per line: "<template> type <control> <text>", "<template> click <control>", or
// "<template> report <control>", which writes what an edit box or an address control shows
// ("ui-script: report <template> <control> <text>"), or "<template> heartbeat <period ms>", which
// starts a timer on the window's thread and writes, once a second, how long each of its periods
// took in milliseconds ("ui-script: heartbeat <ms> <ms> ..."): a measure of how long the
// window's thread was held up. The steps at the front of the script that
// name a window's template are played when that window opens; a dialog a step opens (a click on
// "Advanced") plays its own steps, and the steps of the first window go on after it has closed.
#pragma once

#include <QObject>
#include <deque>
#include <string>

class QWidget;

namespace ui::qt {

class QtUserScript final : public QObject {
 public:
  // Reads the script and starts watching the application's windows. A script that cannot be
  // read plays nothing; the windows are still reported.
  explicit QtUserScript(const std::string& path);
  ~QtUserScript() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Step {
    int templateId = 0;
    std::string action;
    int control = 0;
    std::string text;
  };

  void Play(QWidget* window, int templateId);
  static bool Perform(QWidget* window, const Step& step);
  static bool Report(QWidget* window, const Step& step);
  static bool StartHeartbeat(QWidget* window, const Step& step);

  std::deque<Step> steps_;
};

}  // namespace ui::qt
