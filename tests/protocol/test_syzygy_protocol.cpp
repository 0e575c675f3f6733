// The tablebase options through the real engine: endgames played out with
// the shared tables, the draw held, castling rights left to the search, and
// a path that is empty, wrong or full of damaged files leaving the engine
// as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board_setup.h"
#include "search_protocol.h"
#include "syzygy/syzygy.h"
#include "syzygy_tables.h"

namespace {

enum { PLAYOUT_NODES = 20000, MAX_PLAYOUT_PLIES = 200 };

std::string path_option(const std::string& path) { return "setoption name SyzygyPath value " + path; }

struct Playout {
  int plies = 0;
  bool mate = false; // the side to move at the end is mated
  int mated_side = -1;
  bool draw = false; // stalemate, the fifty-move rule or a third repetition
  int start_dtz = 0;
  std::vector<std::string> scores; // the last "score" of every search
};

// The engine plays both sides from the position, a fixed node count a move.
void play_out(const std::string& fen, Playout* out, const std::vector<std::string>& options) {
  EngineProcess engine;
  ASSERT_TRUE(search_engine_start(&engine, options));
  auto board = board_from(fen);
  int wdl = 0;
  ASSERT_TRUE(syzygy_probe_dtz(board.get(), &wdl, &out->start_dtz)) << fen;
  std::string moves;
  std::vector<uint64_t> keys = {board->key};
  for (; out->plies < MAX_PLAYOUT_PLIES; out->plies++) {
    MoveList legal;
    gen_legal_moves(&legal, board.get());
    if (legal.size == 0) {
      out->mate = board_is_mate(board.get());
      out->mated_side = board->side_to_move;
      out->draw = !out->mate;
      break;
    }
    int seen = 0;
    for (uint64_t key : keys) seen += key == board->key;
    if (board->halfmove_clock >= 100 || seen >= 3) {
      out->draw = true;
      break;
    }
    ASSERT_TRUE(engine_send(&engine, "position fen " + fen + (moves.empty() ? "" : " moves" + moves)));
    std::vector<std::string> lines;
    ASSERT_TRUE(search_go(&engine, "go nodes " + std::to_string(PLAYOUT_NODES), &lines, 30000));
    std::string score = last_line_containing(lines, " score ");
    out->scores.push_back(score.substr(score.find(" score ") + 7, score.find(" time ") - score.find(" score ") - 7));
    std::string text = info_field(" " + lines.back(), "bestmove");
    Move move = legal_move(board.get(), text.c_str());
    ASSERT_NE(move, MOVE_NONE) << lines.back() << " after" << moves;
    UndoRecord undo;
    board_make_move(board.get(), move, &undo);
    moves += " " + text;
    keys.push_back(board->key);
  }
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, 5000));
  EXPECT_EQ(engine.err_text, "");
  engine_stop(&engine);
}

class SyzygyProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    SYZYGY_TEST_NEEDS_TABLES();
    SyzygyLoad load;
    syzygy_load(syzygy_test_tables().c_str(), &load, nullptr);
    ASSERT_EQ(load.largest, 4);
  }
  std::vector<std::string> with_tables() { return {path_option(syzygy_test_tables())}; }
};

// The winner keeps the quickest conversion, the loser the slowest: mate comes
// after the distance the tables give, one ply more where they round.
TEST_F(SyzygyProtocol, KingAndQueenOrRookMateWithinTheDistance) {
  for (const char* fen : {"6Q1/8/8/8/4k3/8/8/5K2 w - - 0 1", "4k3/8/1R6/8/8/7K/8/8 w - - 0 1"}) {
    Playout game;
    play_out(fen, &game, with_tables());
    EXPECT_TRUE(game.mate) << fen;
    EXPECT_EQ(game.mated_side, BLACK) << fen;
    EXPECT_LE(game.plies, game.start_dtz + 1) << fen;
    EXPECT_GE(game.plies, game.start_dtz - 1) << fen;
    ASSERT_FALSE(game.scores.empty());
    // Tablebase wins show beyond every evaluation until the mate is seen.
    EXPECT_TRUE(game.scores[0].rfind("mate ", 0) == 0 || std::stoi(game.scores[0].substr(3)) > 29232) << game.scores[0];
  }
}

TEST_F(SyzygyProtocol, KingAndQueenBeatKingAndRook) {
  Playout game;
  play_out("K4k2/8/8/Q7/3r4/8/8/8 b - - 0 1", &game, with_tables());
  EXPECT_TRUE(game.mate);
  EXPECT_EQ(game.mated_side, BLACK);
}

// Every helper probes too: the threads take turns at the prober.
TEST_F(SyzygyProtocol, KingAndQueenBeatKingAndRookThreads4) {
  Playout game;
  std::vector<std::string> options = with_tables();
  options.push_back("setoption name Threads value 4");
  play_out("K4k2/8/8/Q7/3r4/8/8/8 b - - 0 1", &game, options);
  EXPECT_TRUE(game.mate);
  EXPECT_EQ(game.mated_side, BLACK);
}

TEST_F(SyzygyProtocol, RookAgainstRookStaysADraw) {
  EngineProcess engine;
  ASSERT_TRUE(search_engine_start(&engine, with_tables()));
  ASSERT_TRUE(engine_send(&engine, "position fen 8/8/5k2/6r1/8/6R1/8/2K5 w - - 0 1"));
  std::vector<std::string> lines;
  ASSERT_TRUE(search_go(&engine, "go depth 8", &lines));
  for (const std::string& line : lines) {
    if (line.find(" score ") != std::string::npos) {
      EXPECT_NE(line.find(" score cp 0 "), std::string::npos) << line;
    }
  }
  std::string final_line = last_line_with(lines, "info time ");
  EXPECT_NE(info_field(final_line, "tbhits"), "0") << final_line;
  // The move played keeps the draw.
  auto board = board_from("8/8/5k2/6r1/8/6R1/8/2K5 w - - 0 1");
  Move move = legal_move(board.get(), info_field(" " + lines.back(), "bestmove").c_str());
  ASSERT_NE(move, MOVE_NONE);
  UndoRecord undo;
  board_make_move(board.get(), move, &undo);
  int wdl = 0, dtz = 0;
  ASSERT_TRUE(syzygy_probe_dtz(board.get(), &wdl, &dtz));
  EXPECT_EQ(wdl, SYZYGY_DRAW);
  engine_stop(&engine);
}

// With castling rights the tables do not describe the position: neither the
// root nor any node where the right still stands is probed.
TEST_F(SyzygyProtocol, CastlingRightsAreLeftToTheSearch) {
  EngineProcess engine;
  ASSERT_TRUE(search_engine_start(&engine, with_tables()));
  ASSERT_TRUE(engine_send(&engine, "position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"));
  std::vector<std::string> lines;
  ASSERT_TRUE(search_go(&engine, "go depth 6", &lines));
  std::string final_line = last_line_with(lines, "info time ");
  EXPECT_EQ(info_field(final_line, "tbhits"), "0") << final_line;
  std::string best = last_line_containing(lines, " score cp ");
  ASSERT_NE(best, "");
  EXPECT_LT(std::stoi(info_field(best, "cp")), 29232) << best;
  engine_stop(&engine);
}

std::vector<std::string> search_lines(const std::vector<std::string>& options, const std::string& fen,
                                      std::vector<std::string>* messages) {
  EngineProcess engine;
  std::vector<std::string> ready;
  EXPECT_TRUE(engine_start(&engine));
  std::vector<std::string> all = {"setoption name OwnBook value false"};
  all.insert(all.end(), options.begin(), options.end());
  EXPECT_TRUE(engine_handshake(&engine, all, &ready));
  for (const std::string& line : ready) {
    if (starts_with(line, "info string")) messages->push_back(line);
  }
  std::vector<std::string> lines;
  EXPECT_TRUE(engine_send(&engine, "position fen " + fen));
  EXPECT_TRUE(search_go(&engine, "go depth 7", &lines));
  engine_stop(&engine);
  return all_without_times(lines);
}

// An empty path, a missing folder, a folder without tables and one whose only
// tables are damaged: the same search as without the option, and a line
// that says why.
TEST_F(SyzygyProtocol, EmptyOrWrongPathsLeaveTheEngineAsItWas) {
  std::string damaged = testing::TempDir() + "syzygy_protocol_damaged";
  std::filesystem::create_directories(damaged);
  {
    std::ofstream out(damaged + "/KRvK.rtbw", std::ios::binary);
    out << std::string(208, 'x');
    std::ofstream cut(damaged + "/KQvK.rtbw", std::ios::binary);
    std::ifstream real(syzygy_test_tables() + "/KQvK.rtbw", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(real)), std::istreambuf_iterator<char>());
    cut << bytes.substr(0, bytes.size() - 64);
  }
  const std::string fen = "8/8/8/4k3/8/8/8/KR6 w - - 0 1";
  std::vector<std::string> messages;
  std::vector<std::string> reference = search_lines({}, fen, &messages);
  EXPECT_TRUE(messages.empty());
  struct Case {
    std::string path;
    std::string said;
  } cases[] = {
      {"<empty>", ""},
      {"", ""},
      {"/no/such/folder", "info string SyzygyPath: /no/such/folder is no folder"},
      {testing::TempDir(), "info string SyzygyPath: no tables found in " + testing::TempDir()},
      {damaged, "info string SyzygyPath: " + damaged + "/KQvK.rtbw has 208 bytes where its header needs 272"},
  };
  for (const Case& c : cases) {
    messages.clear();
    EXPECT_EQ(search_lines({path_option(c.path)}, fen, &messages), reference) << c.path;
    if (c.said.empty()) {
      EXPECT_TRUE(messages.empty()) << c.path << ": " << (messages.empty() ? "" : messages[0]);
    } else {
      bool found = false;
      for (const std::string& line : messages) found = found || line == c.said;
      EXPECT_TRUE(found) << c.path << ": wanted " << c.said;
    }
  }
}

} // namespace
