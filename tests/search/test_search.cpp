// The searches called directly: terminal scores, draw rules, table bounds,
// quiescence stand pat, the option variants, and search control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/util.h"
#include "board_setup.h"
#include "eval/eval.h"
#include "search/node.h"
#include "search/quiesce.h"
#include "search/search.h"
#include "search/sort.h"
#include "search/threads.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/option.h"
#include "shell/uci.h"

namespace {

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_tests_init();
    go_read_options(test_engine(), &test_engine()->request);
    search_reset(test_engine()->search, &test_engine()->request);
    history_reset(&test_thread()->history);
    // Other tests may rebuild the start-up tables, which drops the table.
    if (!test_table()->entries) trans_create(test_table(), 16);
    trans_reset(test_table());
    trans_new_search(test_table());
    test_table()->simple_endgame = false;
  }

  int node(Board* board, int alpha, int beta, int depth, int height, int node_type) {
    Move pv[MAX_HEIGHT];
    return search_node(test_thread(), board, alpha, beta, depth, height, pv, node_type);
  }
};

TEST_F(SearchTest, MateAndStalemateAtANode) {
  auto mated = board_from("R6k/8/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(node(mated.get(), -30000, 30000, 3, 5, NODE_PV), 5 - 30000);
  TransProbe probe;
  EXPECT_FALSE(trans_get(test_table(), mated->key, &probe)); // nothing stored

  auto stalemate = board_from("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(node(stalemate.get(), -30000, 30000, 3, 5, NODE_PV), 0);
  EXPECT_EQ(node(stalemate.get(), -30000, 30000, 3, 5, NODE_CUT), 0);
}

TEST_F(SearchTest, QuiescenceTerminalScores) {
  Move pv[MAX_HEIGHT];
  auto mated = board_from("R6k/8/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(search_quiesce(test_thread(), mated.get(), -30000, 30000, 0, 7, pv), 7 - 30000);
  // A cornered bare king with no safe square: stalemate.
  auto stalemate = board_from("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_TRUE(quiesce_lone_king_stalemate(stalemate.get(), BLACK));
  EXPECT_EQ(search_quiesce(test_thread(), stalemate.get(), -30000, 30000, 0, 3, pv), 0);
  auto free_king = board_from("7k/8/5QK1/8/8/8/8/8 b - - 0 1");
  EXPECT_FALSE(quiesce_lone_king_stalemate(free_king.get(), BLACK));
  auto with_pawn = board_from("7k/5Q2/6K1/8/8/p7/P7/8 b - - 0 1");
  EXPECT_FALSE(quiesce_lone_king_stalemate(with_pawn.get(), BLACK));
}

TEST_F(SearchTest, StandPatAtOrAboveBetaReturnsTheEvaluation) {
  auto board = board_from("r1bqkbnr/pppppppp/2n5/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2");
  int eval = eval_board(test_eval(), board.get(), -2000, -1999);
  Move pv[MAX_HEIGHT];
  EXPECT_EQ(search_quiesce(test_thread(), board.get(), -2000, -1999, 0, 1, pv), eval);
  EXPECT_EQ(pv[0], MOVE_NONE);
}

TEST_F(SearchTest, DrawByRepetitionAndFiftyMoves) {
  auto board = board_from(START_FEN);
  const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  UndoRecord undo[4];
  for (int i = 0; i < 4; i++) board_make_move(board.get(), legal_move(board.get(), moves[i]), &undo[i]);
  uint64_t before = test_thread()->node_count;
  EXPECT_EQ(node(board.get(), -30000, 30000, 5, 4, NODE_PV), 0);
  EXPECT_EQ(test_thread()->node_count, before + 1); // decided before any move

  struct Case {
    const char* fen;
    int expected;
  };
  const Case cases[] = {
      {"R6k/8/6K1/8/8/8/8/8 b - - 100 90", 2 - 30000}, // the rule does not rescue a mated side
      {"R6k/8/6K1/8/8/8/8/8 b - - 101 90", 0},
      {"7k/8/6K1/8/8/8/8/R7 b - - 100 90", 0},
  };
  for (const Case& c : cases) {
    auto fifty = board_from(c.fen);
    EXPECT_EQ(node(fifty.get(), -30000, 30000, 2, 2, NODE_PV), c.expected) << c.fen;
  }
}

TEST_F(SearchTest, ClockBeyondTheHistoryIsNoRepetition) {
  // Set up from FEN: the clock claims 60 plies, the history holds none.
  auto board = board_from("4k3/8/8/8/8/8/3R4/4K3 w - - 60 80");
  EXPECT_GT(node(board.get(), -30000, 30000, 4, 0, NODE_PV), 300);
}

TEST_F(SearchTest, StoredMateBoundCutsAtAnyDepthOffThePv) {
  auto board = board_from("4k3/8/8/8/8/8/3R4/4K3 w - - 0 1");
  const int height = 3;
  const int mate_score = 30000 - 9; // mate found 6 plies below this node
  trans_put(test_table(), board->key, MOVE_NONE, 1, score_to_table(mate_score, height), 30000);
  uint64_t before = test_thread()->node_count;
  EXPECT_EQ(node(board.get(), 100, 101, 6, height, NODE_CUT), mate_score);
  EXPECT_EQ(test_thread()->node_count, before + 1);
  // At a PV node the entry gives only its move.
  before = test_thread()->node_count;
  node(board.get(), 100, 200, 6, height, NODE_PV);
  EXPECT_GT(test_thread()->node_count, before + 1);
}

TEST_F(SearchTest, AllMovesFutileGivesTheBestEstimateAsAnUpperBound) {
  // White is 1475 down with only quiet moves, none of them checks.
  auto board = board_from("r2qk2r/8/8/8/8/8/PP6/1N2K3 w - - 0 1");
  ASSERT_EQ(board->piece_material[WHITE] - board->piece_material[BLACK], -1475);
  EXPECT_EQ(node(board.get(), 0, 1, 2, 3, NODE_CUT), -1475 + 550);
  TransProbe probe;
  ASSERT_TRUE(trans_get(test_table(), board->key, &probe));
  EXPECT_EQ(probe.move, MOVE_NONE);
  EXPECT_EQ(probe.min_depth, -128);
  EXPECT_EQ(probe.max_depth, 2);
  EXPECT_EQ(probe.max_value, -925);
  // At a PV node nothing is pruned.
  trans_reset(test_table());
  EXPECT_LT(node(board.get(), 0, 1, 2, 3, NODE_PV), -925);
}

// Reads the search options with one of them changed, and restores it.
struct OptionScope {
  const char* name;
  std::string saved;
  OptionScope(const char* option, const char* value) : name(option), saved(option_get(test_engine(), option)) {
    option_store(test_engine(), name, value);
    option_search_params(test_engine(), &test_engine()->search->params);
  }
  ~OptionScope() {
    option_store(test_engine(), name, saved.c_str());
    option_search_params(test_engine(), &test_engine()->search->params);
  }
};

TEST_F(SearchTest, QuietChecksOnlyWithinTheCheckPlies) {
  // Rd8 mates, a quiet check; the stand pat is far from a mate score.
  auto board = board_from("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  struct Case {
    const char* plies;
    int depth;
    bool mates;
  };
  const Case cases[] = {
      {"0", 0, false}, {"1", 0, true}, {"1", -1, false}, {"2", -1, true}, {"2", -2, false},
  };
  for (const Case& c : cases) {
    OptionScope scope("Quiescence Check Plies", c.plies);
    Move pv[MAX_HEIGHT];
    int score = search_quiesce(test_thread(), board.get(), -30000, 30000, c.depth, 0, pv);
    EXPECT_EQ(score == 30000 - 1, c.mates) << c.plies << " " << c.depth << " " << score;
    EXPECT_EQ(pv[0] == legal_move(board.get(), "d1d8"), c.mates) << c.plies << " " << c.depth;
  }
}

TEST_F(SearchTest, DeltaPruningSkipsHopelessCapturesOnANullWindow) {
  OptionScope scope("Delta Pruning", "true");
  struct Case {
    const char* fen;
    bool skipped;
  };
  const Case cases[] = {
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", true},  // a plain pawn capture
      {"8/8/8/3q4/4P3/8/k7/4K3 w - - 0 1", false},  // the captured piece is a queen
      {"4k3/8/3p4/1N6/8/8/8/4K3 w - - 0 1", false}, // the capture gives check
      {"8/3p4/4P3/8/8/8/k7/4K3 w - - 0 1", false},  // a pawn to the 7th rank
  };
  for (const Case& c : cases) {
    auto board = board_from(c.fen);
    // Above every estimate, the queen's included.
    int alpha = eval_board(test_eval(), board.get(), -30000, 30000) + 1200;
    int stand_pat = eval_board(test_eval(), board.get(), alpha, alpha + 1);
    ASSERT_LE(stand_pat + 50 + 1000, alpha) << c.fen;
    Move pv[MAX_HEIGHT];
    uint64_t before = test_thread()->node_count;
    // Below the check plies: captures only.
    int score = search_quiesce(test_thread(), board.get(), alpha, alpha + 1, -1, 1, pv);
    if (c.skipped) {
      // The node rises to the best estimate: stand pat, margin and a pawn.
      EXPECT_EQ(score, stand_pat + 50 + 100) << c.fen;
      EXPECT_EQ(pv[0], MOVE_NONE) << c.fen;
      EXPECT_EQ(test_thread()->node_count, before + 1) << c.fen;
    } else {
      EXPECT_GT(test_thread()->node_count, before + 1) << c.fen;
    }
  }
}

TEST_F(SearchTest, NullMoveCutsWithALowerBoundAndNoMove) {
  // White is a queen up at a cut node: passing still reaches beta.
  const char* fen = "4k3/pppp4/8/8/8/8/PPPP4/3QK3 w - - 0 1";
  struct Case {
    const char* option;
    bool null_cut;
  };
  const Case cases[] = {{"Fail High", true}, {"Never", false}};
  for (const Case& c : cases) {
    OptionScope scope("NullMove Pruning", c.option);
    trans_reset(test_table());
    auto board = board_from(fen);
    int score = node(board.get(), 0, 1, 2, 3, NODE_CUT);
    EXPECT_GE(score, 1) << c.option;
    TransProbe probe;
    ASSERT_TRUE(trans_get(test_table(), board->key, &probe)) << c.option;
    EXPECT_EQ(probe.move == MOVE_NONE, c.null_cut) << c.option;
    EXPECT_EQ(probe.min_depth, 2) << c.option;
    EXPECT_EQ(probe.max_depth, -128) << c.option;
  }
  // With only king and pawns the side to move never passes.
  trans_reset(test_table());
  auto pawns = board_from("4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1");
  node(pawns.get(), -300, -299, 2, 3, NODE_CUT);
  TransProbe probe;
  ASSERT_TRUE(trans_get(test_table(), pawns->key, &probe));
  EXPECT_NE(probe.move, MOVE_NONE);
}

TEST_F(SearchTest, HeightLimitReturnsTheEvaluation) {
  auto board = board_from("r1bqkbnr/pppppppp/2n5/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2");
  Move pv[MAX_HEIGHT];
  EXPECT_EQ(search_quiesce(test_thread(), board.get(), -30000, 30000, 0, 255, pv),
            eval_board(test_eval(), board.get(), -30000, 30000 - 255));
}

// A request as the options give it, without limits.
SearchRequest* new_request() {
  SearchRequest* request = &test_engine()->request;
  go_read_options(test_engine(), request);
  return request;
}

// Searches the current position.
const SearchResult* run_search(const SearchRequest* request) {
  search_run(test_engine()->search, &test_engine()->board, request, &test_engine()->result);
  return &test_engine()->result;
}

const SearchMain* main_record() { return &test_engine()->search->main; }

// Search control on the current position, to a depth.
const SearchResult* search_position(const char* fen, int depth) {
  board_from_fen(&test_engine()->board, fen);
  SearchRequest* request = new_request();
  request->limits.has_depth_limit = true;
  request->limits.iteration_limit = depth;
  return run_search(request);
}

// Allocations counted from 0 while armed; the one numbered fail_at fails.
int allocation_count = 0;
int allocation_fail_at = -1;
bool allocation_fails(std::size_t) { return allocation_count++ == allocation_fail_at; }

// Each helper takes its pawn, material and evaluation caches in turn: when one
// cannot be had the helpers started so far stay, and they search.
TEST_F(SearchTest, HelperCachesThatCannotBeAllocatedLeaveTheThreadsStarted) {
  for (int cache = 0; cache < 3; cache++) {
    ASSERT_EQ(threads_set(test_engine()->search, 1), THREADS_ALL_STARTED);
    allocation_count = 0;
    allocation_fail_at = 2 * 3 + cache; // the third helper's
    mem_fail_hook = allocation_fails;
    ThreadsOutcome outcome = threads_set(test_engine()->search, 8);
    mem_fail_hook = nullptr;
    EXPECT_EQ(outcome, THREADS_NO_MEMORY) << cache;
    EXPECT_EQ(test_engine()->search->pool.size, 3) << cache;
    const SearchResult* result = search_position("r3k3/p4ppp/2q5/8/3N4/8/PP3PPP/4K2R w K - 0 1", 6);
    EXPECT_EQ(move_text(result->best_move), "d4c6") << cache;
  }
  threads_set(test_engine()->search, 1);
}

TEST_F(SearchTest, EveryOptionVariantFindsTheWinningCapture) {
  struct Variant {
    const char* name;
    const char* value;
    const char* restore;
  };
  const Variant variants[] = {
      {"NullMove Pruning", "Never", "Fail High"},
      {"NullMove Pruning", "Always", "Fail High"},
      {"Verification Search", "Always", "Endgame"},
      {"Verification Search", "Never", "Endgame"},
      {"Verification Reduction", "1", "5"},
      {"NullMove Reduction", "1", "3"},
      {"History Pruning", "false", "true"},
      {"History Threshold", "100", "60"},
      {"Vorn Extended History Pruning", "true", "false"},
      {"Futility Pruning", "false", "true"},
      {"Delta Pruning", "true", "false"},
      {"Quiescence Check Plies", "0", "1"},
      {"Quiescence Check Plies", "2", "1"},
  };
  // The knight takes the loose queen.
  const char* fen = "r3k3/p4ppp/2q5/8/3N4/8/PP3PPP/4K2R w K - 0 1";
  for (const Variant& v : variants) {
    option_store(test_engine(), v.name, v.value);
    const SearchResult* result = search_position(fen, 6);
    option_store(test_engine(), v.name, v.restore);
    char text[8];
    move_to_string(result->best_move, text, sizeof(text));
    EXPECT_STREQ(text, "d4c6") << v.name << " " << v.value;
    EXPECT_GT(result->value, 50) << v.name << " " << v.value;
  }
}

TEST_F(SearchTest, TheCurrentPositionIsNeverTouched) {
  board_from_fen(&test_engine()->board, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  Board before = test_engine()->board;
  SearchRequest* request = new_request();
  request->limits.has_depth_limit = true;
  request->limits.iteration_limit = 6;
  run_search(request);
  EXPECT_TRUE(board_same(before, test_engine()->board));
  EXPECT_FALSE(test_thread()->abandoned);
}

TEST_F(SearchTest, AnAbandonedSearchKeepsItsBestMove) {
  board_from_fen(&test_engine()->board, START_FEN);
  Board before = test_engine()->board;
  SearchRequest* request = new_request();
  request->limits.has_time_limit = true;
  request->limits.time_budget = 100;
  request->limits.time_ceiling = 0; // the first periodic check after iteration 1 ends it
  const SearchResult* result = run_search(request);
  EXPECT_TRUE(test_thread()->abandoned);
  EXPECT_TRUE(main_record()->first_iteration_done);
  EXPECT_GE(result->depth, 1);
  EXPECT_NE(legal_move(&test_engine()->board, move_text(result->best_move).c_str()), MOVE_NONE);
  EXPECT_EQ(result->pv[0], result->best_move);
  EXPECT_TRUE(board_same(before, test_engine()->board));
}

// A search without limits ends when its input says "stop", with the move of
// a finished iteration.
TEST_F(SearchTest, AStopFromTheInputEndsTheSearchWithAMove) {
  board_from_fen(&test_engine()->board, START_FEN);
  SearchRequest* request = new_request();
  request->input = [](void* context) { search_stop(static_cast<Search*>(context)); };
  request->input_context = test_engine()->search;
  const SearchResult* result = run_search(request);
  EXPECT_TRUE(main_record()->first_iteration_done);
  EXPECT_GE(result->depth, 1);
  EXPECT_NE(legal_move(&test_engine()->board, move_text(result->best_move).c_str()), MOVE_NONE);
}

TEST_F(SearchTest, NodeCountsRepeatAfterATableReset) {
  uint64_t counts[2];
  for (uint64_t& count : counts) {
    trans_reset(test_table());
    count = search_position("r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3", 6)->nodes;
  }
  EXPECT_EQ(counts[0], counts[1]);
}

} // namespace
