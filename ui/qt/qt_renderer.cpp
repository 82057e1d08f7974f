#include "ui/qt/qt_renderer.h"

#include <QCoreApplication>

#include "ui/application.h"
#include "ui/qt/qt_window.h"

namespace ui::qt {

QtRenderer::QtRenderer() : appPump_(std::make_shared<AppPump>()), previous_(InstallRenderer(this)) {
  Application* app = Application::Current();
  if (!app) return;
  std::shared_ptr<AppPump> pump = appPump_;
  auto wake = [pump, app] {
    std::lock_guard lock(pump->mutex);
    if (!pump->active) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pump, app] {
          {
            std::lock_guard lock(pump->mutex);
            if (!pump->active || Application::Current() != app) return;
          }
          app->Queue().PumpAll();
        },
        Qt::QueuedConnection);
  };
  app->Queue().SetWakeup(wake);
  wake();  // a request may have come before the renderer
}

QtRenderer::~QtRenderer() {
  {
    std::lock_guard lock(appPump_->mutex);
    appPump_->active = false;
  }
  if (Application* app = Application::Current()) app->Queue().SetWakeup({});
  InstallRenderer(previous_);
}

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
