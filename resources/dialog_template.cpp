#include "resources/dialog_template.h"

#include <map>
#include <mutex>

#include "resources/template_sources.h"

namespace resources {

namespace {

// Templates are never removed, so the pointers handed out stay valid.
std::map<int, DialogTemplate>& Templates() {
  static std::map<int, DialogTemplate> templates = [] {
    std::map<int, DialogTemplate> all;
    for (DialogTemplate t : {MainWindowTemplate(), InfoWindowTemplate(), AboutTemplate(),
                             ServerPortsTemplate(), ServerPasswordTemplate(),
                             EncodingQualityTemplate(), MotionDetectionTemplate(),
                             MaxFramerateTemplate(), FullScreenTemplate(),
                             AccessSettingsTemplate(), RouterInfoTemplate(),
                             RouterAddressesTemplate(),
                             SelectRecordingTemplate(), RecordingSettingsTemplate(),
                             RecordedFilesTemplate(), IPCamEditTemplate(), IPCamsListTemplate(),
                             WebViewerTemplate()}) {
      const int id = t.id;
      all.emplace(id, std::move(t));
    }
    return all;
  }();
  return templates;
}

std::mutex& TemplatesMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
  std::lock_guard lock(TemplatesMutex());
  const auto& all = Templates();
  auto it = all.find(id);
  return it == all.end() ? nullptr : &it->second;
}

std::vector<const DialogTemplate*> AllDialogTemplates() {
  std::lock_guard lock(TemplatesMutex());
  std::vector<const DialogTemplate*> list;
  for (const auto& [id, t] : Templates()) list.push_back(&t);
  return list;
}

bool RegisterDialogTemplate(DialogTemplate t) {
  std::lock_guard lock(TemplatesMutex());
  const int id = t.id;
  return Templates().emplace(id, std::move(t)).second;
}

}  // namespace resources
