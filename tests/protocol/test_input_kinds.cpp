// Standard input as a POSIX process hands it over: a pipe, a file, the null
// device. With VORN_WINE_ENGINE naming a vorn.exe, the Windows build is
// driven the same way under Wine, as a Linux GUI or match runner does with
// "wine vorn.exe" as its engine command; without it those cases skip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "search_protocol.h"

namespace {

struct EngineBuild {
  const char* name;
  bool under_wine;
};

void PrintTo(const EngineBuild& build, std::ostream* out) { *out << build.name; }

// The engine's command: the binary and its arguments; empty when the build is not at hand.
bool build_command(const EngineBuild& build, std::string* binary, std::vector<std::string>* args) {
  if (!build.under_wine) {
    *binary = VORN_ENGINE_PATH;
    return true;
  }
  const char* exe = std::getenv("VORN_WINE_ENGINE");
  const char* path = std::getenv("PATH");
  if (exe == nullptr || *exe == '\0' || path == nullptr) return false;
  std::string folders = path;
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/wine";
    if (end > start && access(candidate.c_str(), X_OK) == 0) {
      *binary = candidate;
      *args = {exe};
      return true;
    }
    start = end + 1;
  }
  return false;
}

class InputKinds : public ::testing::TestWithParam<EngineBuild> {
 protected:
  void SetUp() override {
    if (!build_command(GetParam(), &binary, &args)) GTEST_SKIP() << "VORN_WINE_ENGINE names no vorn.exe (or no wine)";
  }
  void TearDown() override { engine_stop(&engine); }

  // Starts the engine on a pipe, or on the file when one is named.
  bool start(const std::string& input_file = "") {
    engine.input_file = input_file;
    return engine_start(&engine, args, "", binary);
  }

  std::string binary;
  std::vector<std::string> args;
  EngineProcess engine;
};

// Long enough for Wine to start and the search to run its time, far shorter
// than the wait for a line that never comes.
enum { ANSWER_MS = 30000 };

// A search must end by its own limit and notice lines while nothing else is
// sent: the Windows build under Wine once sat in a read at its first poll
// until the next line came.
TEST_P(InputKinds, ASearchOnASilentPipeEndsByItsOwnLimit) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(engine_send(&engine, "setoption name OwnBook value false"));
  ASSERT_TRUE(engine_handshake(&engine));
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  std::vector<std::string> lines;
  ASSERT_TRUE(search_go(&engine, "go movetime 1000", &lines, ANSWER_MS)) << "no bestmove without another line";
  EXPECT_NE(lines.back(), "bestmove 0000");
  ASSERT_TRUE(engine_send(&engine, "go infinite"));
  ASSERT_TRUE(engine_read_until(&engine, "info depth 3", ANSWER_MS));
  ASSERT_TRUE(engine_send(&engine, "isready"));
  ASSERT_TRUE(engine_read_until(&engine, "readyok", ANSWER_MS));
  ASSERT_TRUE(engine_send(&engine, "stop"));
  lines.clear();
  ASSERT_TRUE(engine_read_until(&engine, "bestmove ", ANSWER_MS, &lines));
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, ANSWER_MS));
  EXPECT_EQ(engine.exit_status, 0);
}

// Only whole lines reach the search's poll: half a line sent leaves the
// search reporting, on either system.
TEST_P(InputKinds, HalfALineDoesNotFreezeTheSearch) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(engine_send(&engine, "setoption name OwnBook value false"));
  ASSERT_TRUE(engine_handshake(&engine));
  ASSERT_TRUE(engine_send(&engine, "go infinite"));
  ASSERT_TRUE(engine_read_until(&engine, "info time ", ANSWER_MS));
  ASSERT_TRUE(engine_send_raw(&engine, "isrea"));
  // Reports come every second; the one just read was the last before the half line.
  std::vector<std::string> lines = engine_read_for(&engine, 2500);
  EXPECT_FALSE(last_line_with(lines, "info time ").empty()) << "the search stopped on half a line";
  ASSERT_TRUE(engine_send(&engine, "dy"));
  ASSERT_TRUE(engine_read_until(&engine, "readyok", ANSWER_MS));
  ASSERT_TRUE(engine_send(&engine, "stop"));
  ASSERT_TRUE(engine_read_until(&engine, "bestmove ", ANSWER_MS));
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, ANSWER_MS));
  EXPECT_EQ(engine.exit_status, 0);
}

// A file or the null device as input: every line is read in turn, the
// search's polls included, and the end of the input ends the engine.
TEST_P(InputKinds, AFileOrTheNullDeviceIsReadToItsEnd) {
  const std::string file = testing::TempDir() + "vorn_input_" + GetParam().name + ".txt";
  const struct {
    const char* input; // a file's text, or null for the null device
    std::vector<std::string> answers;
  } cases[] = {
      {"uci\r\nsetoption name OwnBook value false\nisready\nposition startpos moves e2e4\ngo depth 4\nstop\n"
       "isready\ngo infinite\nisready\nstop\nquit\n",
       {"uciok", "readyok", "bestmove ", "readyok", "readyok", "bestmove "}},
      // The last line without its newline is a line; the end of the input ends the search.
      {"setoption name OwnBook value false\nisready\ngo infinite\nisready", {"readyok", "readyok"}},
      {"", {}},
      {nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input == nullptr ? "/dev/null" : c.input);
    if (c.input != nullptr) std::ofstream(file, std::ios::binary) << c.input;
    ASSERT_TRUE(start(c.input == nullptr ? "/dev/null" : file));
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_wait_exit(&engine, ANSWER_MS)) << "the engine waits at the end of its input";
    EXPECT_EQ(engine.exit_status, 0);
    std::string line;
    while (engine_read_line(&engine, &line, 0)) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(starts_with(lines.front(), "Vorn II 1.0 UCI")) << lines.front();
    // The answers in their order, whatever else comes between them.
    size_t next = 0;
    for (const std::string& got : lines) {
      if (next < c.answers.size() && starts_with(got, c.answers[next])) next++;
    }
    EXPECT_EQ(next, c.answers.size()) << "answer missing: " << (next < c.answers.size() ? c.answers[next] : "");
    engine_stop(&engine);
    engine = EngineProcess();
  }
  std::remove(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Builds, InputKinds, ::testing::Values(EngineBuild{"Linux", false}, EngineBuild{"Wine", true}),
                         [](const ::testing::TestParamInfo<EngineBuild>& info) { return info.param.name; });

} // namespace
