// What only the Windows build has to show: the line ends a Windows GUI sends
// and the pipe states the engine's input test meets there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/platform_windows.h"
#include "console_keys.h"
#include "search_protocol.h"

namespace {

TEST(WindowsPipe, CarriageReturnLineEndsAreCommands) {
  EngineProcess engine;
  ASSERT_TRUE(engine_start(&engine));
  std::string banner;
  ASSERT_TRUE(engine_read_line(&engine, &banner, 10000));
  ASSERT_TRUE(engine_send_raw(&engine, "uci\r\nsetoption name OwnBook value false\r\nisready\r\n"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 30000, &lines));
  EXPECT_EQ(lines.front(), "id name Vorn II 1.0");
  EXPECT_EQ(lines[lines.size() - 2], "uciok");
  // A CR LF line read during a search is a command too.
  ASSERT_TRUE(engine_send_raw(&engine, "position startpos moves e2e4\r\ngo infinite\r\n"));
  ASSERT_TRUE(engine_read_until(&engine, "info depth 3", 30000));
  ASSERT_TRUE(engine_send_raw(&engine, "isready\r\n"));
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 10000));
  ASSERT_TRUE(engine_send_raw(&engine, "stop\r\n"));
  lines.clear();
  ASSERT_TRUE(engine_read_until(&engine, "bestmove ", 10000, &lines));
  EXPECT_TRUE(starts_with(lines.back(), "bestmove ")) << lines.back();
  ASSERT_TRUE(engine_send_raw(&engine, "quit\r\n"));
  ASSERT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
  engine_stop(&engine);
}

TEST(WindowsPipe, CtrlZInALineIsNoEndOfInput) {
  // The byte that ends a text-mode stream must reach the dispatcher as text.
  EngineProcess engine;
  ASSERT_TRUE(engine_start(&engine));
  std::string banner;
  ASSERT_TRUE(engine_read_line(&engine, &banner, 10000));
  ASSERT_TRUE(engine_send_raw(&engine, "\x1a\nisready\x1a\r\n\x1a\r\nisready\r\n"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 30000, &lines));
  EXPECT_EQ(lines, std::vector<std::string>{"readyok"});
  ASSERT_TRUE(engine_send(&engine, "isready"));
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 30000));
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
  engine_stop(&engine);
}

TEST(WindowsPipe, TheBookBesideTheEngineIsFoundFromAnotherDirectory) {
  EngineProcess engine;
  engine.own_book = true;
  ASSERT_TRUE(engine_start(&engine, {}, "C:\\Windows"));
  std::string banner;
  ASSERT_TRUE(engine_read_line(&engine, &banner, 10000));
  ASSERT_TRUE(engine_send(&engine, "isready"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 30000, &lines));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(starts_with(lines[0], "info string book ")) << lines[0];
  EXPECT_NE(lines[0].find("\\book_small.bin opened, "), std::string::npos) << lines[0];
  lines.clear();
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(search_go(&engine, "go depth 6", &lines));
  EXPECT_FALSE(last_line_with(lines, "info depth 1 seldepth 0 score cp 1 time ").empty()) << lines.back();
  EXPECT_FALSE(last_line_containing(lines, " nodes 0 pv ").empty()) << lines.back();
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
  engine_stop(&engine);
}

TEST(WindowsPipe, TheLargestHashFits) {
  // A 32-bit process needs the large-address flag for a table of 1024 MB.
  EngineProcess engine;
  ASSERT_TRUE(search_engine_start(&engine, {"setoption name Hash value 1024"}));
  std::vector<std::string> lines;
  ASSERT_TRUE(search_go(&engine, "go depth 4", &lines)) << engine.err_text;
  EXPECT_NE(lines.back(), "bestmove 0000");
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
  EXPECT_EQ(engine.err_text, "");
  engine_stop(&engine);
}

TEST(WindowsPipe, AnEmptyPipeDoesNotStopTheSearch) {
  // A search with nothing to read runs to its own limit: an empty pipe is
  // not mistaken for waiting input (or the end of it).
  EngineProcess engine;
  ASSERT_TRUE(search_engine_start(&engine));
  std::vector<std::string> lines;
  ASSERT_TRUE(search_go(&engine, "go movetime 1500", &lines));
  EXPECT_GE(last_completed_depth(lines), 5);
  std::string last = last_line_with(lines, "info time ");
  ASSERT_FALSE(last.empty());
  EXPECT_GE(std::stoi(info_field(last, "time")), 1400) << last;
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
  engine_stop(&engine);
}

} // namespace

namespace {

// What the console's queue holds when a person types: only a press of Enter
// completes a line, however many events come before it.
TEST(ConsoleQueue, OnlyAnEnterPressCompletesALine) {
  std::string long_line;
  while (long_line.size() < 500) long_line += "Position StartPos Moves E2E4 E7E5 G1F3 ";
  INPUT_RECORD focus = {};
  focus.EventType = FOCUS_EVENT;
  INPUT_RECORD ctrl_m = console_key_event('M', '\r', true, false);
  ctrl_m.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  const struct {
    std::vector<INPUT_RECORD> events;
    bool line;
  } cases[] = {
      {{}, false},
      {console_keys("isready"), false},
      {console_keys("isready\r"), true},
      // Hundreds of keys with Shift, thousands of events, no Enter.
      {console_keys(long_line), false},
      {console_keys(long_line + "\r"), true},
      // Enter let go, its press already read with the line before.
      {{console_key_event(VK_RETURN, '\r', false, false)}, false},
      {{focus, console_key_event(VK_SHIFT, '\0', true, true)}, false},
      {{focus, ctrl_m}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform_console_line_queued(c.events.data(), static_cast<DWORD>(c.events.size())), c.line)
        << c.events.size() << " events";
  }
}

// The console of a person typing commands by hand. Under Wine a console needs
// a terminal: run these tests under one (script -qec).

// Starts the engine on a console and types "uci", as a person would first.
void console_engine_start(EngineProcess* engine) {
  ASSERT_TRUE(engine_start_console(engine)) << "no console to type into";
  std::string banner;
  ASSERT_TRUE(engine_read_line(engine, &banner, 10000));
  ASSERT_TRUE(engine_type(engine, "uci\r"));
  ASSERT_TRUE(engine_read_until(engine, "uciok", 10000));
}

void console_engine_quit(EngineProcess* engine) {
  ASSERT_TRUE(engine_type(engine, "quit\r"));
  ASSERT_TRUE(engine_wait_exit(engine, 10000));
  EXPECT_EQ(engine->exit_status, 0);
  engine_stop(engine);
}

// Lines typed ahead, while the engine has not yet looked at its input in a
// search, are commands like any other: the first search once threw them away.
TEST(WindowsConsole, LinesTypedBeforeTheFirstSearchAreKept) {
  const struct {
    const char* typed;
    const char* answer;
  } cases[] = {
      {"go infinite\risready\r", "readyok"},
      {"go infinite\rstop\r", "bestmove "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EngineProcess engine;
    ASSERT_NO_FATAL_FAILURE(console_engine_start(&engine));
    // Typed before the engine has read the "go": the rest waits in the console
    // while the search sets up its 256 MB table.
    const std::string typed = "setoption name OwnBook value false\rsetoption name Hash value 256\r";
    ASSERT_TRUE(engine_type(&engine, typed + c.typed));
    std::vector<std::string> lines;
    EXPECT_TRUE(engine_read_until(&engine, c.answer, 10000, &lines)) << lines.size() << " lines, none " << c.answer;
    if (last_line_with(lines, "bestmove ").empty()) {
      ASSERT_TRUE(engine_type(&engine, "stop\r"));
      ASSERT_TRUE(engine_read_until(&engine, "bestmove ", 10000));
    }
    ASSERT_NO_FATAL_FAILURE(console_engine_quit(&engine));
  }
}

// A line being typed during a search, short or long, leaves the search
// reporting until its Enter; then it is answered at once.
TEST(WindowsConsole, APartlyTypedLineDoesNotFreezeTheSearch) {
  // Several hundred keys, most with Shift: four events each, far more than a
  // peek of a few hundred events holds.
  std::string long_line;
  while (long_line.size() < 600) long_line += "Vorn Types A Long Line With SHIFT, Keys Up And Down; ";
  const struct {
    std::string partial;
    std::string rest;
  } cases[] = {
      {"isrea", "dy\r"},
      {long_line, "\risready\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.partial.size());
    EngineProcess engine;
    ASSERT_NO_FATAL_FAILURE(console_engine_start(&engine));
    ASSERT_TRUE(engine_type(&engine, "setoption name OwnBook value false\rgo infinite\r"));
    ASSERT_TRUE(engine_read_until(&engine, "info time ", 30000));
    ASSERT_TRUE(engine_type(&engine, c.partial));
    std::vector<std::string> lines = engine_read_for(&engine, 2500);
    // Reports come every second; the one just read was the last before typing.
    EXPECT_FALSE(last_line_with(lines, "info time ").empty()) << "the search stopped while a line was being typed";
    EXPECT_TRUE(last_line_with(lines, "readyok").empty());
    ASSERT_TRUE(engine_type(&engine, c.rest));
    lines.clear();
    ASSERT_TRUE(engine_read_until(&engine, "readyok", 5000, &lines));
    EXPECT_TRUE(last_line_with(lines, "bestmove").empty());
    ASSERT_TRUE(engine_type(&engine, "stop\r"));
    lines.clear();
    ASSERT_TRUE(engine_read_until(&engine, "bestmove ", 5000, &lines));
    EXPECT_NE(lines.back(), "bestmove 0000");
    ASSERT_NO_FATAL_FAILURE(console_engine_quit(&engine));
  }
}

} // namespace
