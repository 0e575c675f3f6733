// Running vorn-tool from the tests.
#include "tool_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Runs the tool through the shell with both output streams sent to temporary files, then reads
// them back beside the exit code; the process id in the file names keeps test processes running
// side by side apart.
std::string tool_temp_path(const std::string& name) {
  return testing::TempDir() + "vorn_tool_" + std::to_string(getpid()) + "_" + name;
}

std::string read_file(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

ToolRun run_tool(const std::string& arguments) {
  // Both names are the same on each call, so a run overwrites the output of the one before.
  std::string out = tool_temp_path("run.out"), err = tool_temp_path("run.err");
  std::string command = std::string("'") + VORN_TOOL_PATH + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
  int status = std::system(command.c_str());
  ToolRun run = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  return run;
}
