// What the tool's commands say alike: a file they cannot read is named with
// the system's reason, in one line, with exit code 1; help asked for goes to
// standard output with exit code 0, a missing or unknown command to standard
// error with exit code 2.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tool_run.h"

namespace {

TEST(ToolMessages, AFileThatCannotBeReadIsNamedWithTheReason) {
  const std::string missing = tool_temp_path("messages_missing");
  // An existing directory stands in for a path that opens but cannot be read as a file, which
  // gives a different reason (EISDIR) from that of the missing path (ENOENT).
  const std::string directory = testing::TempDir();
  // Taken from strerror rather than spelled out, so the expected text follows the wording of the
  // platform's C library.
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
      {"wdl fit '" + missing + "'", "wdl fit: cannot read " + missing + ": " + gone},
      {"wdl check '" + missing + "'", "wdl check: cannot read " + missing + ": " + gone},
  };
  for (const auto& c : cases) {
    ToolRun run = run_tool(c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments;
    // Equality, not a search: a usage text or a second message after the reason would fail here,
    // as would a missing final newline.
    EXPECT_EQ(run.err, c.message + "\n") << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
  }
}

// compare() clamps the count to the text's length, so a text shorter than the start, even an empty
// one, gives false instead of throwing.
bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

TEST(ToolMessages, HelpAskedForGoesToStandardOutput) {
  for (const char* word : {"--help", "-h", "help"}) {
    ToolRun run = run_tool(word);
    EXPECT_EQ(run.status, 0) << word;
    EXPECT_TRUE(starts_with(run.out, "usage: vorn-tool <command>")) << word << ": " << run.out;
    EXPECT_NE(run.out.find("  suite FILE.epd"), std::string::npos) << word << ": " << run.out;
    EXPECT_EQ(run.err, "") << word;
  }
  // Each command's own usage, whatever else stands beside the flag.
  for (const char* command : {"key", "perft", "divide", "eval", "bench", "book", "analyse", "suite", "wdl"}) {
    // For "perft" these are "perft --help", "help perft" and "perft 3 --help"; in the last, the
    // flag must win although an ordinary argument comes before it.
    for (const std::string& arguments :
         {std::string(command) + " --help", std::string("help ") + command, std::string(command) + " 3 --help"}) {
      ToolRun run = run_tool(arguments);
      EXPECT_EQ(run.status, 0) << arguments;
      // The space after the command makes its name match as a whole word, and the general usage,
      // which has "<command>" there, does not pass.
      EXPECT_TRUE(starts_with(run.out, std::string("usage: vorn-tool ") + command + " "))
          << arguments << ": " << run.out;
      EXPECT_EQ(run.err, "") << arguments;
    }
  }
  EXPECT_NE(run_tool("book make --help").out.find("--min-count N  leave out"), std::string::npos);
}

TEST(ToolMessages, AMissingOrUnknownCommandGoesToStandardError) {
  // The flag does not rescue an unknown name: "frobnicate --help" ends with status 2, where a
  // known command with --help ends with 0.
  const struct {
    const char* arguments;
    const char* first_line;
  } cases[] = {
      {"", "usage: vorn-tool <command> [arguments]"},
      {"frobnicate --help", "vorn-tool: unknown command \"frobnicate\""},
      {"help frobnicate", "vorn-tool help: unknown command \"frobnicate\""},
  };
  for (const auto& c : cases) {
    ToolRun run = run_tool(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    // The added newline makes the whole first line match, not just its beginning.
    EXPECT_TRUE(starts_with(run.err, std::string(c.first_line) + "\n")) << c.arguments << ": " << run.err;
    // With no arguments the first line already satisfies this; in the other two cases the usage
    // has to follow the message.
    EXPECT_NE(run.err.find("usage: vorn-tool <command>"), std::string::npos) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
  }
}

} // namespace
