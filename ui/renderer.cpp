#include "ui/renderer.h"

#include <atomic>

namespace ui {

namespace {
std::atomic<Renderer*> g_renderer{nullptr};
}

Renderer* CurrentRenderer() { return g_renderer.load(); }

Renderer* InstallRenderer(Renderer* renderer) { return g_renderer.exchange(renderer); }

}  // namespace ui
