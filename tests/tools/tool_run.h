// Runs vorn-tool as a process, the way a user's shell does.
#pragma once

#include <string>

struct ToolRun {
  int status; // exit code, -1 when it did not exit normally
  std::string out;
  std::string err;
};

// The arguments go through the shell as given: quote paths.
ToolRun run_tool(const std::string& arguments);
// The whole file, "" when it cannot be read.
std::string read_file(const std::string& path);
// A name in the test's temporary directory, unique to this process.
std::string tool_temp_path(const std::string& name);
