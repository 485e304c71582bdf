#pragma once

namespace oskel::platform {

// Whether the user wants dark icons: the desktop's preference for a dark
// colour scheme where one is set, otherwise false.
bool isIconAppearanceDark();

} // namespace oskel::platform
