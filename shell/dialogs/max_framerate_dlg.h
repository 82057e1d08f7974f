// The maximum frame rate dialog. The setting is the shortest interval between two streamed
// frames in milliseconds; the dialog shows and takes frames per second (1000 / interval, integer
// division both ways), an integer from 3 to 16.
#pragma once

#include "ui/dialog.h"

class CMaxFramerateDlg : public ui::Dialog {
 public:
  static constexpr int kLowestFramesPerSecond = 3;
  static constexpr int kHighestFramesPerSecond = 16;

  explicit CMaxFramerateDlg(ui::Dialog* owner = nullptr);

  // Milliseconds between two frames, as the setting holds it. An interval of 0 or less has no
  // frame rate to show, so the box starts empty and OK asks for a value.
  int m_maxFrameRate = 0;

 protected:
  void DoDataExchange(ui::DataExchange& dx) override;
};
