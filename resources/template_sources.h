// The functions that build each dialog template; the lookup in dialog_template.cpp lists them.
#pragma once

#include "resources/dialog_template.h"

namespace resources {

DialogTemplate MainWindowTemplate();
DialogTemplate InfoWindowTemplate();
DialogTemplate AboutTemplate();
DialogTemplate ServerPortsTemplate();
DialogTemplate ServerPasswordTemplate();
DialogTemplate EncodingQualityTemplate();
DialogTemplate MotionDetectionTemplate();
DialogTemplate MaxFramerateTemplate();
DialogTemplate FullScreenTemplate();
DialogTemplate IPCamEditTemplate();
DialogTemplate IPCamsListTemplate();

// Access settings and the relay's dialogs.
DialogTemplate AccessSettingsTemplate();
DialogTemplate RouterInfoTemplate();
DialogTemplate RouterAddressesTemplate();

// The DVR's dialogs.
DialogTemplate SelectRecordingTemplate();
DialogTemplate RecordingSettingsTemplate();
DialogTemplate RecordedFilesTemplate();

// The web viewer's settings.
DialogTemplate WebViewerTemplate();

}  // namespace resources
