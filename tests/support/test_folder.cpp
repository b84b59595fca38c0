#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test_support {

TempFolder test_folder(const std::string& prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = prefix;
  if (info) name += std::string("-") + info->test_suite_name() + "-" + info->name();
  // Parameterised and typed tests have a '/' in their names; the folder is
  // one name, not a path.
  std::replace(name.begin(), name.end(), '/', '-');
  return TempFolder(name);
}

}  // namespace test_support
