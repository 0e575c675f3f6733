// What only the Windows build has to show: the line ends a Windows GUI sends
// and the pipe states the engine's input test meets there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The console of a person typing commands by hand.
TEST(WindowsConsole, APartlyTypedLineDoesNotFreezeTheSearch) {
  EngineProcess engine;
  // Under Wine a console needs a terminal: run this test under one (script -qec).
  ASSERT_TRUE(engine_start_console(&engine)) << "no console to type into";
  std::string banner;
  ASSERT_TRUE(engine_read_line(&engine, &banner, 10000));
  ASSERT_TRUE(engine_type(&engine, "uci\r"));
  ASSERT_TRUE(engine_read_until(&engine, "uciok", 10000));
  ASSERT_TRUE(engine_type(&engine, "setoption name OwnBook value false\rgo infinite\r"));
  // A progress report comes from the search's input poll, which has set up
  // the console by then (and flushed what was queued).
  ASSERT_TRUE(engine_read_until(&engine, "info time ", 30000));
  // Half a command: the search goes on reporting while the line is unfinished.
  ASSERT_TRUE(engine_type(&engine, "isrea"));
  std::vector<std::string> lines = engine_read_for(&engine, 2500);
  // Reports come every second; the one just read was the last before typing.
  EXPECT_FALSE(last_line_with(lines, "info time ").empty()) << "the search stopped while a line was being typed";
  EXPECT_TRUE(last_line_with(lines, "readyok").empty());
  // Enter completes it, and it is answered during the search.
  ASSERT_TRUE(engine_type(&engine, "dy\r"));
  lines.clear();
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 5000, &lines));
  EXPECT_TRUE(last_line_with(lines, "bestmove").empty());
  ASSERT_TRUE(engine_type(&engine, "stop\r"));
  lines.clear();
  ASSERT_TRUE(engine_read_until(&engine, "bestmove ", 5000, &lines));
  EXPECT_NE(lines.back(), "bestmove 0000");
  ASSERT_TRUE(engine_type(&engine, "quit\r"));
  ASSERT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
  engine_stop(&engine);
}

} // namespace
