// The stream encoding quality dialog: a trackbar from 0 to 100 holding the JPEG quality of the
// frames streamed to phones.
#pragma once

#include "ui/dialog.h"

class CEncodingQualityDlg : public ui::Dialog {
 public:
  explicit CEncodingQualityDlg(ui::Dialog* owner = nullptr);

  int m_encodingQuality = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
};
