#include "app/src/shell/main_slots.h"

#include <gtk/gtk.h>

#include <utility>


namespace palomerine::app::shell {
namespace {

struct MainSlots {
  std::shared_ptr<Shell> shell;
  GtkGLArea* video_area = nullptr;  // owns one reference
  std::shared_ptr<core::render::RenderSlot> render_slot;
};

// Thread-local, so other threads find nothing. Made on first use and never
// destroyed: GTK objects must not be released by exit-time destructors, when
// GTK itself may already be gone.
thread_local MainSlots* tls_slots = nullptr;

MainSlots& slots() {
  if (!tls_slots) tls_slots = new MainSlots;
  return *tls_slots;
}

}  // namespace

std::shared_ptr<Shell> current_shell() {
  if (!on_main_thread()) return nullptr;
  return slots().shell;
}

void install_shell(std::shared_ptr<Shell> shell) {
  assert_main_thread();
  // Take the old value out first, so that its release cannot see the slot half changed.
  std::shared_ptr<Shell> old = std::exchange(slots().shell, nullptr);
  old.reset();
  slots().shell = std::move(shell);
}

std::shared_ptr<Shell> take_shell() {
  assert_main_thread();
  return std::exchange(slots().shell, nullptr);
}

GtkGLArea* video_area_slot() {
  if (!on_main_thread()) return nullptr;
  return slots().video_area;
}

void set_video_area_slot(GtkGLArea* area) {
  assert_main_thread();
  GtkGLArea* old = std::exchange(slots().video_area, nullptr);
  if (old) g_object_unref(old);
  slots().video_area = area ? GTK_GL_AREA(g_object_ref(area)) : nullptr;
}

std::shared_ptr<core::render::RenderSlot> render_slot() {
  if (!on_main_thread()) return nullptr;
  return slots().render_slot;
}

void set_render_slot(std::shared_ptr<core::render::RenderSlot> slot) {
  assert_main_thread();
  slots().render_slot = std::move(slot);
}

}  // namespace palomerine::app::shell
