#include "ui/qt/qt_renderer.h"

#include "ui/qt/qt_window.h"

namespace ui::qt {

QtRenderer::QtRenderer() : previous_(InstallRenderer(this)) {}

QtRenderer::~QtRenderer() { InstallRenderer(previous_); }

std::unique_ptr<WindowView> QtRenderer::CreateView(Dialog& dialog) {
  return std::make_unique<QtWindow>(*this, dialog);
}

QWidget* QtRenderer::WindowWidget(const Dialog& dialog) const {
  auto it = windows_.find(&dialog);
  return it == windows_.end() ? nullptr : it->second->Widget();
}

QWidget* QtRenderer::ControlWidget(const Dialog& dialog, int id) const {
  auto it = windows_.find(&dialog);
  return it == windows_.end() ? nullptr : it->second->ControlWidget(id);
}

}  // namespace ui::qt
