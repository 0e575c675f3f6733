// What analysis GUIs and bots ask of the engine, through the real binary:
// node limits, searchmoves, several lines, Clear Hash and Move Overhead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "board_setup.h"
#include "search_protocol.h"

namespace {

const char* const MIDDLE_GAME = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

class AnalysisProtocol : public ::testing::Test {
 protected:
  void TearDown() override {
    engine_stop(&engine);
    engine_stop(&fresh);
  }

  EngineProcess engine;
  EngineProcess fresh;
};

unsigned long long field_number(const std::string& line, const std::string& key) {
  return std::strtoull(info_field(line, key).c_str(), nullptr, 10);
}

// The nodes of the final statistics line, the one just before bestmove.
unsigned long long final_nodes(const std::vector<std::string>& lines) {
  return field_number(last_line_with(lines, "info time "), "nodes");
}

std::string bestmove_of(const std::vector<std::string>& lines) {
  std::string last = last_line_with(lines, "bestmove ");
  size_t end = last.find(' ', 9);
  return last.substr(9, end == std::string::npos ? std::string::npos : end - 9);
}

// True when every move of the line is legal in turn from the position.
bool line_is_legal(const std::string& fen, const std::vector<std::string>& moves) {
  std::unique_ptr<Board> board = board_from(fen);
  for (const std::string& text : moves) {
    Move move = move_from_string(text.c_str(), board.get());
    MoveList legal;
    gen_legal_moves(&legal, board.get());
    bool found = false;
    for (int i = 0; i < legal.size; i++) found = found || legal.move[i] == move;
    if (move == MOVE_NONE || !found) return false;
    UndoRecord undo;
    board_make_move(board.get(), move, &undo);
  }
  return true;
}

// The "multipv" best-line reports of each iteration's closing group: the lines
// printed after the last "multipv 1" before the iteration's summary.
std::vector<std::vector<std::string>> closing_groups(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> groups;
  std::vector<std::string> group;
  for (const std::string& line : lines) {
    if (line.find(" multipv 1 ") != std::string::npos) group.clear();
    if (line.find(" multipv ") != std::string::npos) group.push_back(line);
    if (starts_with(line, "info depth ") && line.find(" nps ") != std::string::npos) {
      groups.push_back(group);
      group.clear();
    }
  }
  return groups;
}

TEST_F(AnalysisProtocol, NodeLimitEndsTheSearchAtTheLimit) {
  ASSERT_TRUE(search_engine_start(&engine));
  const struct {
    const char* position;
    const char* go;
    unsigned long long limit; // 0: the search ends before the node limit
    int depth;                // the last completed depth; 0: any
  } cases[] = {
      // One past the end of depths 1 to 5 (21, 82, 186, 977 and 1932 nodes):
      // the next iteration's root is the last node.
      {"position startpos", "go nodes 22", 22, 0},
      {"position startpos", "go nodes 83", 83, 0},
      {"position startpos", "go nodes 187", 187, 0},
      {"position startpos", "go nodes 978", 978, 0},
      {"position startpos", "go nodes 1933", 1933, 0},
      {"position startpos", "go nodes 1932", 1932, 0}, // the last node of depth 5
      {"position startpos", "go nodes 5000", 5000, 0},
      {"position startpos", "go nodes 123457", 123457, 0},
      {"position fen 8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", "go nodes 20000", 20000, 0},
      {"position startpos", "go depth 30 nodes 3000", 3000, 0},       // nodes first
      {"position startpos", "go nodes 100000000 depth 3", 0, 3},      // depth first
      {"position startpos", "go movetime 60000 nodes 2000", 2000, 0}, // nodes first
      {"position startpos", "go wtime 300000 btime 300000 nodes 4000", 4000, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_send(&engine, "ucinewgame"));
    ASSERT_TRUE(engine_send(&engine, c.position));
    ASSERT_TRUE(search_go(&engine, c.go, &lines, 30000)) << c.go;
    unsigned long long nodes = final_nodes(lines);
    if (c.limit > 0) {
      EXPECT_EQ(nodes, c.limit) << c.go;
    } else {
      EXPECT_LT(nodes, 100000000ULL) << c.go;
    }
    if (c.depth > 0) {
      EXPECT_EQ(last_completed_depth(lines), c.depth) << c.go;
    }
    // Every report stays within the limit once the first iteration is done.
    bool first_done = false;
    for (const std::string& line : lines) {
      if (first_done && c.limit > 0 && line.find(" nodes ") != std::string::npos) {
        EXPECT_LE(field_number(line, "nodes"), c.limit) << line;
      }
      if (last_completed_depth({line}) == 1) first_done = true;
    }
    EXPECT_NE(bestmove_of(lines), "0000") << c.go;
  }
}

TEST_F(AnalysisProtocol, NodeLimitEndsWithAClockLimitFirst) {
  ASSERT_TRUE(search_engine_start(&engine));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(search_go(&engine, "go movetime 300 nodes 4000000000", &lines, 10000));
  EXPECT_LT(seconds_since(start), 3.0);
  EXPECT_LT(final_nodes(lines), 4000000000ULL);
}

TEST_F(AnalysisProtocol, NodeLimitBelowTheFirstIterationStillCompletesIt) {
  ASSERT_TRUE(search_engine_start(&engine));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, std::string("position fen ") + MIDDLE_GAME));
  ASSERT_TRUE(search_go(&engine, "go nodes 0", &lines));
  EXPECT_EQ(last_completed_depth(lines), 1);
  EXPECT_TRUE(line_is_legal(MIDDLE_GAME, {bestmove_of(lines)}));
  lines.clear();
  ASSERT_TRUE(search_go(&engine, "go nodes 10", &lines));
  EXPECT_EQ(last_completed_depth(lines), 1);
}

TEST_F(AnalysisProtocol, NodeLimitInAnInfiniteSearchWaitsForStop) {
  ASSERT_TRUE(search_engine_start(&engine));
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(engine_send(&engine, "go infinite nodes 1000"));
  std::vector<std::string> early = engine_read_for(&engine, 300);
  for (const std::string& line : early) EXPECT_FALSE(starts_with(line, "bestmove")) << line;
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, "stop"));
  ASSERT_TRUE(engine_read_until(&engine, "bestmove", 10000, &lines));
}

TEST_F(AnalysisProtocol, SearchmovesRestrictsTheRootToTheLegalOnes) {
  ASSERT_TRUE(search_engine_start(&engine));
  const struct {
    const char* go;
    std::set<std::string> allowed; // empty: every move, as without the list
    int illegal_texts;
  } cases[] = {
      {"go depth 5 searchmoves a2a3 h2h4", {"a2a3", "h2h4"}, 0},
      {"go depth 5 searchmoves e7e5 g1f3 zz g1f3 b1c3", {"g1f3", "b1c3"}, 2},
      {"go searchmoves h2h3 depth 4", {"h2h3"}, 0},
      {"go depth 4 searchmoves e2e5 e1g1", {}, 2},
  };
  std::vector<std::string> plain;
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(search_go(&engine, "go depth 4", &plain));
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_send(&engine, "ucinewgame"));
    ASSERT_TRUE(search_go(&engine, c.go, &lines)) << c.go;
    int illegal = 0;
    for (const std::string& line : lines) {
      if (starts_with(line, "info string searchmoves: ") && line.find("not a legal move") != std::string::npos)
        illegal++;
      std::vector<std::string> pv = info_pv(line);
      if (!pv.empty() && !c.allowed.empty()) {
        EXPECT_EQ(c.allowed.count(pv[0]), 1u) << c.go << ": " << line;
      }
    }
    EXPECT_EQ(illegal, c.illegal_texts) << c.go;
    if (c.allowed.empty()) {
      EXPECT_EQ(last_line_with(lines, "bestmove"), last_line_with(plain, "bestmove")) << c.go;
      EXPECT_NE(last_line_containing(lines, "no legal move listed"), "") << c.go;
    } else {
      EXPECT_EQ(c.allowed.count(bestmove_of(lines)), 1u) << c.go;
    }
  }
  // One listed move is analysed to the depth asked, not cut short as a forced reply.
  std::vector<std::string> lines;
  ASSERT_TRUE(search_go(&engine, "go depth 6 searchmoves e2e4", &lines));
  EXPECT_EQ(last_completed_depth(lines), 6);
  EXPECT_EQ(bestmove_of(lines), "e2e4");
}

// The texts are read as "position" reads its moves: a stray promotion letter
// on an en-passant capture, a castling or a plain move makes no legal move.
TEST_F(AnalysisProtocol, SearchmovesReadsMovesExactlyAsPositionDoes) {
  ASSERT_TRUE(search_engine_start(&engine));
  const char* const fen = "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1";
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, std::string("position fen ") + fen));
  ASSERT_TRUE(search_go(&engine, "go depth 3 searchmoves e5d6n e1g1q e5e6q a1a2", &lines));
  std::set<std::string> rejected;
  for (const std::string& line : lines) {
    if (starts_with(line, "info string searchmoves: ")) rejected.insert(line.substr(25, line.find(' ', 25) - 25));
  }
  EXPECT_EQ(rejected, (std::set<std::string>{"e5d6n", "e1g1q", "e5e6q"}));
  EXPECT_EQ(bestmove_of(lines), "a1a2");
  // The same texts without the letters are legal.
  lines.clear();
  ASSERT_TRUE(search_go(&engine, "go depth 3 searchmoves e5d6 e1g1 e5e6", &lines));
  EXPECT_EQ(last_line_containing(lines, "info string"), "");
  EXPECT_TRUE(std::set<std::string>({"e5d6", "e1g1", "e5e6"}).count(bestmove_of(lines))) << lines.back();
  // And the position command rejects them alike.
  lines.clear();
  ASSERT_TRUE(engine_send(&engine, std::string("position fen ") + fen + " moves e5d6n"));
  ASSERT_TRUE(engine_send(&engine, "isready"));
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 3000, &lines));
  EXPECT_NE(last_line_containing(lines, "illegal move e5d6n"), "");
}

TEST_F(AnalysisProtocol, MultiPvOneIsTheDefaultOutput) {
  ASSERT_TRUE(search_engine_start(&engine));
  ASSERT_TRUE(search_engine_start(&fresh, {"setoption name MultiPV value 1"}));
  for (const char* position :
       {"position startpos", "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"}) {
    std::vector<std::string> a, b;
    ASSERT_TRUE(engine_send(&engine, position));
    ASSERT_TRUE(engine_send(&fresh, position));
    ASSERT_TRUE(search_go(&engine, "go depth 7", &a));
    ASSERT_TRUE(search_go(&fresh, "go depth 7", &b));
    EXPECT_EQ(all_without_times(a), all_without_times(b));
    EXPECT_EQ(last_line_containing(a, " multipv "), "");
  }
}

TEST_F(AnalysisProtocol, MultiPvGivesDistinctLinesInOrderAtEveryDepth) {
  const struct {
    const char* fen;
    const char* setoption;
    const char* go;
    size_t lines;
  } cases[] = {
      {MIDDLE_GAME, "setoption name MultiPV value 3", "go depth 6", 3},
      // Fewer legal moves than lines: one line per move.
      {"7k/8/8/8/8/8/8/K7 w - - 0 1", "setoption name MultiPV value 64", "go depth 5", 3},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "setoption name MultiPV value 3",
       "go depth 5 searchmoves e2e4 d2d4", 2},
      // Mate in one for white among the lines.
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "setoption name MultiPV value 4", "go depth 5", 4},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(search_engine_start(&engine, {c.setoption}));
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_send(&engine, std::string("position fen ") + c.fen));
    ASSERT_TRUE(search_go(&engine, c.go, &lines)) << c.fen;
    std::vector<std::vector<std::string>> groups = closing_groups(lines);
    ASSERT_EQ(groups.size(), 5u + (std::string(c.go) == "go depth 6")) << c.fen;
    for (size_t d = 0; d < groups.size(); d++) {
      const std::vector<std::string>& group = groups[d];
      ASSERT_EQ(group.size(), c.lines) << c.fen << " depth " << d + 1;
      std::set<std::string> first_moves;
      int previous = 1000000;
      for (size_t i = 0; i < group.size(); i++) {
        const std::string& line = group[i];
        EXPECT_EQ(info_field(line, "depth"), std::to_string(d + 1)) << line;
        EXPECT_EQ(info_field(line, "multipv"), std::to_string(i + 1)) << line;
        // The field comes after the depth fields.
        EXPECT_LT(line.find(" seldepth "), line.find(" multipv ")) << line;
        EXPECT_LT(line.find(" multipv "), line.find(" score ")) << line;
        std::vector<std::string> pv = info_pv(line);
        ASSERT_FALSE(pv.empty()) << line;
        EXPECT_TRUE(line_is_legal(c.fen, pv)) << line;
        first_moves.insert(pv[0]);
        std::string mate = info_field(line, "mate");
        int score = mate.empty() ? std::atoi(info_field(line, "cp").c_str())
                                 : (std::atoi(mate.c_str()) > 0 ? 100000 - std::atoi(mate.c_str())
                                                                : -100000 - std::atoi(mate.c_str()));
        EXPECT_LE(score, previous) << line;
        previous = score;
      }
      EXPECT_EQ(first_moves.size(), group.size()) << c.fen;
    }
    // The move played is the first line's.
    EXPECT_EQ(bestmove_of(lines), info_pv(groups.back()[0])[0]) << c.fen;
    engine_stop(&engine);
  }
}

TEST_F(AnalysisProtocol, ClearHashGivesTheLinesOfAFreshEngine) {
  ASSERT_TRUE(search_engine_start(&engine));
  ASSERT_TRUE(search_engine_start(&fresh));
  std::vector<std::string> warm, cleared, expected;
  ASSERT_TRUE(engine_send(&engine, "position startpos moves e2e4 e7e5"));
  ASSERT_TRUE(search_go(&engine, "go depth 7", &warm));
  ASSERT_TRUE(engine_send(&engine, std::string("position fen ") + MIDDLE_GAME));
  warm.clear();
  ASSERT_TRUE(search_go(&engine, "go depth 6", &warm));
  // The same search again profits from the table, then starts afresh after
  // Clear Hash: the position stays set.
  std::vector<std::string> again;
  ASSERT_TRUE(search_go(&engine, "go depth 6", &again));
  ASSERT_TRUE(engine_send(&engine, "setoption name Clear Hash"));
  ASSERT_TRUE(search_go(&engine, "go depth 6", &cleared));
  ASSERT_TRUE(engine_send(&fresh, std::string("position fen ") + MIDDLE_GAME));
  ASSERT_TRUE(search_go(&fresh, "go depth 6", &expected));
  EXPECT_NE(all_without_times(again), all_without_times(expected));
  EXPECT_EQ(all_without_times(cleared), all_without_times(expected));
}

// Honoured, the button would empty the table under the search at its first
// check: that search and the next would differ from those of an engine that
// never saw it.
TEST_F(AnalysisProtocol, ClearHashDuringASearchIsIgnored) {
  ASSERT_TRUE(search_engine_start(&engine));
  ASSERT_TRUE(search_engine_start(&fresh));
  for (EngineProcess* e : {&engine, &fresh}) ASSERT_TRUE(engine_send(e, std::string("position fen ") + MIDDLE_GAME));
  std::vector<std::string> during, plain;
  // One write: the button waits in the input from the search's start, and
  // depth 7 (77532 nodes) has several checks.
  ASSERT_TRUE(engine_send(&engine, "go depth 7\nsetoption name Clear Hash"));
  ASSERT_TRUE(engine_read_until(&engine, "bestmove", 30000, &during));
  ASSERT_TRUE(search_go(&fresh, "go depth 7", &plain));
  EXPECT_EQ(all_without_times(during), all_without_times(plain));
  // The table the search filled is still there for the next.
  during.clear();
  plain.clear();
  ASSERT_TRUE(search_go(&engine, "go depth 7", &during));
  ASSERT_TRUE(search_go(&fresh, "go depth 7", &plain));
  EXPECT_EQ(all_without_times(during), all_without_times(plain));
}

TEST_F(AnalysisProtocol, MoveOverheadComesOffTheClock) {
  const struct {
    const char* overhead;
    const char* go;
    int min_ms, max_ms; // the search's own time figure
    int depth;          // the last completed depth; 0: any
  } cases[] = {
      // S = 0.95 x 3 - 1 = 1.85 s, with moves to go 1 both the budget and the ceiling.
      {"0", "go wtime 3000 btime 3000 movestogo 1", 1110, 1950, 0},
      // The clock less 1 s leaves 2 s, of which the reserve takes half: S = 1 s.
      {"1000", "go wtime 3000 btime 3000 movestogo 1", 600, 1100, 0},
      // More overhead than clock: no time at all, the first iteration only.
      {"5000", "go wtime 3000 btime 3000 movestogo 1", 0, 500, 1},
      // A move time is not a clock: the overhead leaves it alone.
      {"5000", "go movetime 400", 390, 1000, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(search_engine_start(&engine, {std::string("setoption name Move Overhead value ") + c.overhead}));
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_send(&engine, "position startpos"));
    ASSERT_TRUE(search_go(&engine, c.go, &lines, 20000)) << c.go;
    int ms = std::atoi(info_field(last_line_with(lines, "info time "), "time").c_str());
    EXPECT_GE(ms, c.min_ms) << c.overhead << " " << c.go;
    EXPECT_LE(ms, c.max_ms) << c.overhead << " " << c.go;
    if (c.depth > 0) {
      EXPECT_EQ(last_completed_depth(lines), c.depth) << c.overhead << " " << c.go;
    }
    engine_stop(&engine);
  }
}

} // namespace
