#include "platform/linux/ProcRunningApplications.hpp"

#include <gtest/gtest.h>

TEST(ProcRunningApplications, placeholder) { }
