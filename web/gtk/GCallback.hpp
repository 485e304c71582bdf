#pragma once

#include <glib-object.h>

namespace oskel::web {

// G_CALLBACK for a lambda without captures: a function (not a macro), so the
// lambda's commas need no extra parentheses.
template <typename Function> GCallback gcallback(Function function) { return reinterpret_cast<GCallback>(+function); }

} // namespace oskel::web
