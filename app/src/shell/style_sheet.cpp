#include "app/src/shell/style_sheet.h"

#include <gtk/gtk.h>

namespace palomerine::app::shell {

void load_style_text(GtkCssProvider* provider, const std::string& text) {
#if GTK_CHECK_VERSION(4, 12, 0)
  gtk_css_provider_load_from_string(provider, text.c_str());
#else
  // Before 4.12 the loader takes the text with its length.
  gtk_css_provider_load_from_data(provider, text.data(), static_cast<gssize>(text.size()));
#endif
}

}  // namespace palomerine::app::shell
