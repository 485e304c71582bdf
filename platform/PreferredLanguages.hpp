#pragma once

#include <string>
#include <vector>

namespace oskel::platform {

// The user's preferred languages, most preferred first, as BCP 47 tags
// ("ar-EG", "en"). Empty when the user states no preference.
std::vector<std::string> preferredLanguages();

} // namespace oskel::platform
