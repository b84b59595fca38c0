#pragma once
// A temporary folder named after the running test, so that a folder left
// behind (a crash, or one kept for a failed test) says which test made it.
#include <string>

#include "tests/support/temp_folder.h"

namespace test_support {

// PREFIX-SUITE-TEST-XXXXXX in the system's temporary directory.
TempFolder test_folder(const std::string& prefix);

}  // namespace test_support
