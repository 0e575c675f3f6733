// What the tool's commands say alike: a file they cannot read is named with
// the system's reason, in one line, with exit code 1.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tool_run.h"

namespace {

TEST(ToolMessages, AFileThatCannotBeReadIsNamedWithTheReason) {
  const std::string missing = tool_temp_path("messages_missing");
  const std::string directory = testing::TempDir();
  const std::string gone = std::strerror(ENOENT);
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"book probe '" + missing + "'", "book probe: cannot read " + missing + ": " + gone},
      // A directory opens, but it is no book.
      {"book probe '" + directory + "'", "book probe: cannot read " + directory + ": " + std::strerror(EISDIR)},
      {"book make '" + tool_temp_path("messages_never.bin") + "' '" + missing + "'",
       "book make: cannot read " + missing + ": " + gone},
      {"perft --suite '" + missing + "'", "perft: cannot read " + missing + ": " + gone},
      {"suite '" + missing + "'", "suite: cannot read " + missing + ": " + gone},
      {"analyse '" + missing + "' --depth 1", "analyse: cannot read " + missing + ": " + gone},
  };
  for (const auto& c : cases) {
    ToolRun run = run_tool(c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments;
    EXPECT_EQ(run.err, c.message + "\n") << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
  }
}

} // namespace
