#include "shell/recording_settings_record.h"

namespace {

template <typename From, typename To>
void CopyRecordingFields(const From& from, To& to) {
  to.RecordingCams = from.RecordingCams;
  to.RecordingQuality = from.RecordingQuality;
  to.RecordingFrameRate = from.RecordingFrameRate;
  to.RecordingPath = from.RecordingPath;
  to.QuotaEnabled = from.QuotaEnabled;
  to.QuotaDays = from.QuotaDays;
  to.RecordOnStart = from.RecordOnStart;
}

}  // namespace

dvr::DVRSettings RecordingSettingsOf(const ServerSettings& settings) {
  dvr::DVRSettings d;
  CopyRecordingFields(settings, d);
  return d;
}

SettingsChange RecordingSettingsChange(std::function<void(dvr::DVRSettings&)> change) {
  return [change = std::move(change)](ServerSettings& s) {
    dvr::DVRSettings d = RecordingSettingsOf(s);
    change(d);
    CopyRecordingFields(d, s);
  };
}
