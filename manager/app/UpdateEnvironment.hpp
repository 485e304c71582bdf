#pragma once

#include "manager/network/UpdateChecker.hpp"

namespace oskel {

// The running program as the update feed sees it: the main bundle's
// versions, or those it was built with when it runs outside a bundle.
UpdateChecker::Environment updateEnvironment();

} // namespace oskel
