// Where the tests find the shared 3-4 men tables and their reference values.
#pragma once

#include <string>

#include "base/platform.h"

// VORN_SYZYGY_DIR is the folder that holds 3-4/ and reference.epd; a Windows
// build looks for it as Wine shows the build machine's files.
inline std::string syzygy_test_dir() {
#if defined(_WIN32)
  return std::string("Z:") + VORN_SYZYGY_DIR;
#else
  return VORN_SYZYGY_DIR;
#endif
}

inline std::string syzygy_test_tables() { return syzygy_test_dir() + "/3-4"; }

inline bool syzygy_test_tables_present() { return platform_folder_exists(syzygy_test_tables().c_str()); }

#define SYZYGY_TEST_NEEDS_TABLES()                                                              \
  do {                                                                                          \
    if (!syzygy_supported()) GTEST_SKIP() << "this build cannot read tablebases";               \
    if (!syzygy_test_tables_present()) GTEST_SKIP() << "no tables in " << syzygy_test_tables(); \
  } while (0)
