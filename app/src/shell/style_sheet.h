// style_sheet.h: loading style text into a GTK style provider, over whichever
// loader this GTK offers. Main thread.
#pragma once

#include <string>

typedef struct _GtkCssProvider GtkCssProvider;

namespace palomerine::app::shell {

// Replaces the provider's whole style with `text`.
void load_style_text(GtkCssProvider* provider, const std::string& text);

}  // namespace palomerine::app::shell
