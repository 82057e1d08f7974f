#include "resources/dialog_template.h"

#include <map>

#include "resources/template_sources.h"

namespace resources {

namespace {

const std::map<int, DialogTemplate>& Templates() {
  static const std::map<int, DialogTemplate> templates = [] {
    std::map<int, DialogTemplate> all;
    for (DialogTemplate t : {MainWindowTemplate(), InfoWindowTemplate(), AboutTemplate(),
                             ServerPortsTemplate(), ServerPasswordTemplate(),
                             EncodingQualityTemplate(), MotionDetectionTemplate(),
                             MaxFramerateTemplate()}) {
      const int id = t.id;
      all.emplace(id, std::move(t));
    }
    return all;
  }();
  return templates;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
  const auto& all = Templates();
  auto it = all.find(id);
  return it == all.end() ? nullptr : &it->second;
}

std::vector<const DialogTemplate*> AllDialogTemplates() {
  std::vector<const DialogTemplate*> list;
  for (const auto& [id, t] : Templates()) list.push_back(&t);
  return list;
}

}  // namespace resources
