#include "shell/dialogs/encoding_quality_dlg.h"

#include "resources/resource_ids.h"
#include "ui/data_exchange.h"

CEncodingQualityDlg::CEncodingQualityDlg(ui::Dialog* owner)
    : Dialog(resources::IDD_ENCODING_QUALITY, owner) {}

bool CEncodingQualityDlg::OnInitDialog() {
  // The range first, so the exchange that follows places the thumb inside it.
  Item(resources::IDC_ENCODING_QUALITY).SetRange(0, 100);
  return Dialog::OnInitDialog();
}

void CEncodingQualityDlg::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Slider(dx, resources::IDC_ENCODING_QUALITY, m_encodingQuality);
}
