// glib_owned.h: owners for what GLib hands over: errors, strings, variants
// and object references. Here and not in base because base does not link
// GLib; every part of the app that calls GLib or GTK includes this.
#pragma once

#include <glib-object.h>

#include "base/src/owned.h"

namespace palomerine::app::platform {

using GErrorPtr = base::Owned<GError, g_error_free>;
using GCharPtr = base::Owned<gchar, g_free>;
using GVariantPtr = base::Owned<GVariant, g_variant_unref>;
// One reference to a GObject (GFile, GDBusConnection, GdkDevice, ...).
template <class T>
using GRef = base::Owned<T, g_object_unref>;

}  // namespace palomerine::app::platform
