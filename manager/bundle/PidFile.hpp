#pragma once

// The PID file is read by the run-state tracking below this layer; this
// header keeps the bundle layer's own include path working.
#include "manager/catalogue/PidFile.hpp"
