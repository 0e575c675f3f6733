// Move ordering: capture values, the good-capture test, the stable list sort,
// the root order, the staged picker and the history tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board_setup.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/option.h"

namespace {

// Runs the search's move-ordering code on small fixed positions and compares the results with
// values worked out by hand. The tests share one engine, thread and transposition table, so SetUp
// clears the history and the table and reads the search parameters again before each test. Option
// values are not reset there, so the two parameter tests put the defaults back themselves. Tests
// of the staged picker go through picked(), which drains it and can note the stage and history
// value of each move.
class SortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_tests_init();
    // Killers and history counters live in the shared thread, so moves recorded by one test would
    // change the order seen by the next.
    history_reset(&test_thread()->history);
    option_search_params(test_engine(), &test_engine()->search->params);
    // Other tests may rebuild the start-up tables, which drops the table.
    if (!test_table()->entries) trans_create(test_table(), 16);
    trans_reset(test_table());
  }
};

// One capture or promotion with its expected score. The score follows 6 * victim - attacker + 5,
// with pawn 0, knight 1, bishop 2, rook 3 and queen 4. Pawn takes queen gives 24 - 0 + 5 = 29, and
// queen takes pawn gives 0 - 4 + 5 = 1. Promotions without a capture score below zero, while a
// capturing promotion scores as the plain pawn capture, whatever the new piece is.
struct CaptureCase {
  const char* fen;
  const char* move;
  int mvv_lva;
  // Decides which offset the ordering value gets, independently of mvv_lva: the same queen takes
  // pawn scores 1 whether the pawn is defended or not.
  bool good;
};

TEST_F(SortTest, CaptureValuesAndGoodCaptures) {
  const CaptureCase cases[] = {
      // en passant
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", 5, true},
      // pawn takes queen; queen takes a defended pawn; queen takes a lone pawn
      {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 29, true},
      {"3qk3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 1, false},
      {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 1, true},
      // knight takes bishop: equal value is good without an exchange count
      {"4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1", "e3d5", 6 * 2 - 1 + 5, true},
      // promotions without capture: good only for a queen that survives
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", -1, true},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", -1, false},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", -4, false},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8r", -2, false},
      // capturing promotions: queen good even when lost, under-promotion bad
      {"rn2k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8q", 6 * 3 + 5, true},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8n", 6 * 3 + 5, false},
  };
  for (const CaptureCase& c : cases) {
    auto board = board_from(c.fen);
    Move move = legal_move(board.get(), c.move);
    // A move that is not legal in the position comes back as MOVE_NONE, so a mistyped case stops
    // here instead of being scored.
    ASSERT_NE(move, MOVE_NONE) << c.fen << " " << c.move;
    EXPECT_EQ(mvv_lva(move, board.get()), c.mvv_lva) << c.fen << " " << c.move;
    EXPECT_EQ(capture_is_good(move, board.get()), c.good) << c.fen << " " << c.move;
    // The two offsets keep the groups apart whatever the score: the lone pawn taken by the queen
    // gets 1 + 4000 = 4001, the defended one 1 - 28000 = -27999.
    EXPECT_EQ(capture_order_value(move, board.get()), c.mvv_lva + (c.good ? 4000 : -28000)) << c.move;
  }
}

// Equal values must keep their input order, because callers rely on it for a repeatable move
// order. The three 3s come from moves 100, 102 and 105 and must leave in that sequence, as must
// the two -5s from 101 and 104.
TEST_F(SortTest, ListSortIsStableAndLargestFirst) {
  MoveList list;
  // The extremes matter: -32767 is the lowest value a move may carry here, one above the sentinel
  // written behind the last entry.
  const int values[] = {3, -5, 3, 10, -5, 3, 32766, -32767};
  list.size = 8;
  for (int i = 0; i < 8; i++) {
    list.move[i] = static_cast<Move>(100 + i);
    list.value[i] = static_cast<int16_t>(values[i]);
  }
  list_sort(&list);
  const Move expected[] = {106, 103, 100, 102, 105, 101, 104, 107};
  for (int i = 0; i < 8; i++) EXPECT_EQ(list.move[i], expected[i]) << i;
  EXPECT_EQ(list.value[8], -32768); // the sentinel

  // An empty list is valid input and stays empty.
  list.size = 0;
  list_sort(&list);
  EXPECT_EQ(list.size, 0);
}

// The low twelve bits of a move hold origin * 64 + destination, and bits 12 and 13 the promotion
// piece. The pawn on b7 supplies groups of promotions that share origin and destination, so only
// the promotion bits can separate them.
TEST_F(SortTest, KeyByMoveOrdersByOriginDestinationPromotion) {
  auto board = board_from("r3k3/1P6/8/8/8/8/8/R3K2R w KQq - 0 1");
  MoveList list;
  gen_legal_moves(&list, board.get());
  std::vector<Move> expected(list.move, list.move + list.size);
  std::sort(expected.begin(), expected.end(), [](Move a, Move b) {
    if ((a & 0xfff) != (b & 0xfff)) return (a & 0xfff) < (b & 0xfff);
    return ((a >> 12) & 3) < ((b >> 12) & 3);
  });
  // list_sort puts the largest value first while the expected order is ascending, so the keys have
  // to fall as the move number rises.
  list_key_by_move(&list);
  list_sort(&list);
  EXPECT_EQ(std::vector<Move>(list.move, list.move + list.size), expected);
}

// With one move there is nothing to order, so the value already in the list must survive. The list
// is filled by hand because the start position has twenty legal moves.
TEST_F(SortTest, SingleMoveListIsNotScored) {
  auto board = board_from(START_FEN);
  MoveList list;
  list.size = 1;
  list.move[0] = legal_move(board.get(), "e2e4");
  list.value[0] = 1234;
  sort_value_list(&test_thread()->history, &list, board.get(), 0, MOVE_NONE);
  EXPECT_EQ(list.value[0], 1234);
}

TEST_F(SortTest, RootOrderWithFreshTables) {
  // Captures: exd5 (good), Qxd5 (bad: the pawn is defended twice).
  auto board = board_from("3qk3/8/2p5/3p4/4P3/8/8/3QK3 w - - 0 1");
  Move tt_move = legal_move(board.get(), "d1d3");
  Move good = legal_move(board.get(), "e4d5");
  Move bad = legal_move(board.get(), "d1d5");
  trans_new_search(test_table());
  // search_order_root is not handed a table move, so the entry stored under the board's key is
  // what brings d1d3 to the front.
  trans_put(test_table(), board->key, tt_move, 3, -30000, 30000);

  MoveList root;
  gen_legal_moves(&root, board.get());
  std::vector<Move> quiets;
  for (int i = 0; i < root.size; i++) {
    Move m = root.move[i];
    if (m != tt_move && m != good && m != bad) quiets.push_back(m);
  }
  // After the reset no quiet move has a better history than another, so ties fall back to
  // ascending move number.
  std::sort(quiets.begin(), quiets.end());
  std::vector<Move> expected = {tt_move, good};
  expected.insert(expected.end(), quiets.begin(), quiets.end());
  expected.push_back(bad);

  search_order_root(test_thread(), &root, board.get());
  EXPECT_EQ(std::vector<Move>(root.move, root.move + root.size), expected);
}

// Everything the picker hands out for a node.
std::vector<Move> picked(Board* board, Move tt_move, int height, std::vector<int>* history_values = nullptr,
                         std::vector<int>* stages = nullptr) {
  // The picker is given the checking pieces at set-up, so they are found first, on the same board.
  // The depth is fixed at 5, while height selects the killer pair that is used.
  AttackInfo checkers;
  legal_find_checkers(&checkers, board);
  SortState sorter;
  sort_init(&sorter, &test_thread()->history, board, &checkers, 5, height, tt_move);
  std::vector<Move> moves;
  Move move;
  while ((move = sort_next(&sorter)) != MOVE_NONE) {
    moves.push_back(move);
    // Both fields describe the move just returned and change with the next call, so they are
    // copied inside the loop.
    if (history_values) history_values->push_back(sorter.history_value);
    if (stages) stages->push_back(sorter.stage);
  }
  EXPECT_EQ(sort_next(&sorter), MOVE_NONE); // stays exhausted
  return moves;
}

// A multiset keeps duplicates, so a move handed out twice, say once as table move and again as a
// capture, makes the comparison fail. A plain set would hide it.
std::multiset<Move> legal_set(Board* board) {
  MoveList list;
  gen_legal_moves(&list, board);
  return std::multiset<Move>(list.move, list.move + list.size);
}

TEST_F(SortTest, PickerHandsOutEveryLegalMoveOnce) {
  const char* fens[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
      "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", // in check
      "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
  };
  for (const char* fen : fens) {
    auto board = board_from(fen);
    MoveList legal;
    gen_legal_moves(&legal, board.get());
    MoveList all;
    gen_all_moves(&all, board.get());
    // Table moves and killers: none, each legal move, and pseudo-legal ones
    // that leave the king in check, and moves of no piece at all.
    std::vector<Move> candidates = {MOVE_NONE, static_cast<Move>(12 * 64 + 28), static_cast<Move>(63 * 64 + 0)};
    for (int i = 0; i < legal.size; i++) candidates.push_back(legal.move[i]);
    for (int i = 0; i < all.size; i++) candidates.push_back(all.move[i]);
    // Each round takes three neighbours as table move, first killer and second killer, so each
    // candidate is used at least once. The modulo wraps the last round: with 23 candidates, i = 21
    // uses 21, 22 and 0.
    for (size_t i = 0; i < candidates.size(); i += 3) {
      history_reset(&test_thread()->history);
      test_thread()->history.killers[2][0] = candidates[(i + 1) % candidates.size()];
      test_thread()->history.killers[2][1] = candidates[(i + 2) % candidates.size()];
      // A copy by value, since the picker works on the board itself and must leave it as it found
      // it.
      Board before = *board;
      std::vector<Move> moves = picked(board.get(), candidates[i], 2);
      EXPECT_EQ(std::multiset<Move>(moves.begin(), moves.end()), legal_set(board.get())) << fen << " " << i;
      EXPECT_TRUE(board_same(before, *board));
    }
  }
}

TEST_F(SortTest, PickerStageOrder) {
  // Good captures exd5 and b7b8q, bad capture Qxd5, under-promotions (bad).
  auto board = board_from("4k2q/1P6/2p5/3p4/4P3/8/8/3QK3 w - - 0 1");
  Move tt_move = legal_move(board.get(), "d1d3");
  Move killer1 = legal_move(board.get(), "e1f2");
  Move killer_capture = legal_move(board.get(), "e4d5"); // a capture is no killer
  test_thread()->history.killers[1][0] = killer1;
  test_thread()->history.killers[1][1] = killer_capture;
  std::vector<int> stages;
  std::vector<int> history_values;
  std::vector<Move> moves = picked(board.get(), tt_move, 1, &history_values, &stages);
  ASSERT_GE(moves.size(), 6u);
  EXPECT_EQ(moves[0], tt_move);
  EXPECT_EQ(stages[0], STAGE_TT);
  // Stored as a killer, e4d5 still comes out among the good captures. It scores 5 + 4000 = 4005
  // and so precedes b7b8q with -1 + 4000 = 3999.
  EXPECT_EQ(moves[1], killer_capture);
  EXPECT_EQ(moves[2], legal_move(board.get(), "b7b8q")); // good: the square is safe
  EXPECT_EQ(stages[2], STAGE_GOOD_CAPTURES);
  EXPECT_EQ(moves[3], killer1);
  EXPECT_EQ(stages[3], STAGE_KILLERS);
  // Bad captures come last, in the order they were deferred.
  size_t n = moves.size();
  EXPECT_EQ(stages[n - 1], STAGE_BAD_CAPTURES);
  std::set<std::string> bad_tail;
  for (size_t i = 0; i < n; i++) {
    if (stages[i] == STAGE_BAD_CAPTURES) bad_tail.insert(move_text(moves[i]));
    // Quiet moves form one unbroken run directly after the killers, with no capture between them.
    if (stages[i] == STAGE_QUIETS) {
      EXPECT_TRUE(stages[i - 1] == STAGE_KILLERS || stages[i - 1] == STAGE_QUIETS);
    }
  }
  EXPECT_EQ(bad_tail, (std::set<std::string>{"d1d5", "b7b8n", "b7b8r", "b7b8b"}));
  for (size_t i = 0; i < n; i++) {
    if (stages[i] != STAGE_QUIETS) {
      // 16384 is the full scale of the history ratio, so moves outside the quiet stage look like
      // moves that have always succeeded.
      EXPECT_EQ(history_values[i], 16384) << move_text(moves[i]);
    }
  }
}

TEST_F(SortTest, QuietMovesCarryTheirHistoryRatio) {
  auto board = board_from(START_FEN);
  Move move = legal_move(board.get(), "g1f3");
  // The counters are indexed by moving piece and destination. The piece is read from the origin
  // square, so the board must still be in the position before the move.
  int piece = piece_to_index12[board->square[move_from(move)]];
  test_thread()->history.history_hit[piece][move & 63] = 3;
  test_thread()->history.history_tot[piece][move & 63] = 8;
  std::vector<int> history_values;
  std::vector<int> stages;
  std::vector<Move> moves = picked(board.get(), MOVE_NONE, 0, &history_values, &stages);
  auto it = std::find(moves.begin(), moves.end(), move);
  ASSERT_NE(it, moves.end());
  // The ratio is hits * 16384 / tries, here 3 * 16384 / 8 = 6144.
  EXPECT_EQ(history_values[it - moves.begin()], 3 * 16384 / 8);
}

TEST_F(SortTest, HistoryRecordBestKeepsKillersAndHalves) {
  auto board = board_from(START_FEN);
  Move a = legal_move(board.get(), "g1f3");
  Move b = legal_move(board.get(), "b1c3");
  Move capture_like = legal_move(board.get(), "e2e4");
  // The last two arguments are depth and height. Each record adds depth squared to the score, so
  // two calls at depth 4 give 16 + 16 = 32, and one at depth 2 gives 4.
  history_record_best(&test_thread()->history, board.get(), a, 4, 7);
  history_record_best(&test_thread()->history, board.get(), a, 4, 7);
  EXPECT_EQ(test_thread()->history.killers[7][0], a);
  EXPECT_EQ(test_thread()->history.killers[7][1], MOVE_NONE); // the same move does not fill both slots
  history_record_best(&test_thread()->history, board.get(), b, 2, 7);
  // A new best move takes the first slot and pushes the old one into the second.
  EXPECT_EQ(test_thread()->history.killers[7][0], b);
  EXPECT_EQ(test_thread()->history.killers[7][1], a);
  // Both moves are made by white knights, so the piece index is the same and only the destination
  // keeps their scores apart.
  int piece_a = piece_to_index12[board->square[move_from(a)]];
  int piece_b = piece_to_index12[board->square[move_from(b)]];
  EXPECT_EQ(test_thread()->history.history[piece_a][a & 63], 32);
  EXPECT_EQ(test_thread()->history.history[piece_b][b & 63], 4);

  // Crossing 16384 halves every score, rounding up.
  int piece_c = piece_to_index12[board->square[move_from(capture_like)]];
  // Depth 1 adds 1, which brings 16383 to exactly 16384 and triggers the halving to 8192. The
  // knight scores drop as well, from 32 to 16 and from 4 to 2, so the relation between moves is
  // kept.
  test_thread()->history.history[piece_c][capture_like & 63] = 16383;
  history_record_best(&test_thread()->history, board.get(), capture_like, 1, 8);
  EXPECT_EQ(test_thread()->history.history[piece_c][capture_like & 63], 8192);
  EXPECT_EQ(test_thread()->history.history[piece_a][a & 63], 16);
  EXPECT_EQ(test_thread()->history.history[piece_b][b & 63], 2);

  // Captures leave the tables alone.
  auto capture_board = board_from("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
  Move capture = legal_move(capture_board.get(), "e4d5");
  history_record_best(&test_thread()->history, capture_board.get(), capture, 5, 9);
  EXPECT_EQ(test_thread()->history.killers[9][0], MOVE_NONE);
}

// The last move of the list is the one that caused the cutoff. Counters start at 1 hit in 1 try:
// quiet1 gains only a try and ends at 1 of 2, quiet2 gains both and ends at 2 of 2, and the
// capture in between is skipped.
TEST_F(SortTest, HistoryRecordCutoffCountsTriesAndHits) {
  auto board = board_from("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
  Move quiet1 = legal_move(board.get(), "e1e2");
  Move capture = legal_move(board.get(), "e4d5");
  Move quiet2 = legal_move(board.get(), "e1f1");
  ASSERT_NE(quiet1, MOVE_NONE);
  ASSERT_NE(quiet2, MOVE_NONE);
  const Move searched[] = {quiet1, capture, quiet2};
  history_record_cutoff(&test_thread()->history, board.get(), searched, 3);
  int king = piece_to_index12[WHITE_KING];
  EXPECT_EQ(test_thread()->history.history_hit[king][quiet1 & 63], 1);
  EXPECT_EQ(test_thread()->history.history_tot[king][quiet1 & 63], 2);
  EXPECT_EQ(test_thread()->history.history_hit[king][quiet2 & 63], 2);
  EXPECT_EQ(test_thread()->history.history_tot[king][quiet2 & 63], 2);
  int pawn = piece_to_index12[WHITE_PAWN];
  EXPECT_EQ(test_thread()->history.history_tot[pawn][capture & 63], 1);

  // One more success gives 16001 of 16384. Reaching 16384 tries halves both counters, rounding up,
  // to 8001 of 8192, so the ratio stays nearly the same.
  test_thread()->history.history_hit[king][quiet2 & 63] = 16000;
  test_thread()->history.history_tot[king][quiet2 & 63] = 16383;
  history_record_cutoff(&test_thread()->history, board.get(), &quiet2, 1);
  EXPECT_EQ(test_thread()->history.history_hit[king][quiet2 & 63], 8001);
  EXPECT_EQ(test_thread()->history.history_tot[king][quiet2 & 63], 8192);
}

TEST_F(SortTest, ParametersFromOptions) {
  struct Case {
    const char* name;
    const char* value;
  };
  // Expects the options to hold their defaults. The thresholds are percentages scaled to 16384 and
  // rounded to the nearest: 60 gives 9830.4, so 9830, and 15 gives 2457.6, so 2458.
  option_search_params(test_engine(), &test_engine()->search->params);
  EXPECT_TRUE(test_engine()->search->params.null_enabled);
  EXPECT_TRUE(test_engine()->search->params.null_fail_high_only);
  EXPECT_EQ(test_engine()->search->params.null_reduction, 3);
  EXPECT_TRUE(test_engine()->search->params.verify_enabled);
  EXPECT_TRUE(test_engine()->search->params.verify_endgame_only);
  EXPECT_EQ(test_engine()->search->params.verify_reduction, 5);
  EXPECT_EQ(test_engine()->search->params.history_threshold, 9830);
  EXPECT_EQ(test_engine()->search->params.ext_history_threshold, 2458);
  EXPECT_EQ(test_engine()->search->params.futility_margin_1, 250);
  EXPECT_EQ(test_engine()->search->params.futility_margin_2, 550);
  EXPECT_FALSE(test_engine()->search->params.delta_pruning);
  EXPECT_EQ(test_engine()->search->params.qsearch_check_floor, 0);

  // Choice values match without regard to case. The check floor is 1 minus the number of plies, so
  // 2 plies give -1 and the default of 1 gives 0.
  option_store(test_engine(), "NullMove Pruning", "always");
  option_store(test_engine(), "Verification Search", "NEVER");
  option_store(test_engine(), "History Threshold", "100");
  option_store(test_engine(), "Vorn History Threshold", "0");
  option_store(test_engine(), "Quiescence Check Plies", "2");
  option_search_params(test_engine(), &test_engine()->search->params);
  EXPECT_TRUE(test_engine()->search->params.null_enabled);
  EXPECT_FALSE(test_engine()->search->params.null_fail_high_only);
  EXPECT_FALSE(test_engine()->search->params.verify_enabled);
  EXPECT_FALSE(test_engine()->search->params.verify_endgame_only);
  EXPECT_EQ(test_engine()->search->params.history_threshold, 16384);
  EXPECT_EQ(test_engine()->search->params.ext_history_threshold, 0);
  EXPECT_EQ(test_engine()->search->params.qsearch_check_floor, -1);

  option_store(test_engine(), "NullMove Pruning", "Never");
  // An unknown choice acts like the default, endgame only, and does not keep the NEVER stored
  // before.
  option_store(test_engine(), "Verification Search", "whatever");
  option_search_params(test_engine(), &test_engine()->search->params);
  EXPECT_FALSE(test_engine()->search->params.null_enabled);
  EXPECT_FALSE(test_engine()->search->params.null_fail_high_only);
  EXPECT_TRUE(test_engine()->search->params.verify_enabled);
  EXPECT_TRUE(test_engine()->search->params.verify_endgame_only);

  // Options belong to the shared engine and outlive the test, so the five changed here are set
  // back by hand.
  for (const Case& c :
       {Case{"NullMove Pruning", "Fail High"}, Case{"Verification Search", "Endgame"}, Case{"History Threshold", "60"},
        Case{"Vorn History Threshold", "15"}, Case{"Quiescence Check Plies", "1"}}) {
    option_store(test_engine(), c.name, c.value);
  }
  option_search_params(test_engine(), &test_engine()->search->params);
}

TEST_F(SortTest, SpinParametersAreHeldToTheirRanges) {
  const struct {
    const char* name;
    const char* value;
    // Points into the engine's live parameters, which option_search_params rewrites in place, so
    // it is read only after that call.
    const int* field;
    int expected;
  } cases[] = {
      {"NullMove Reduction", "-4", &test_engine()->search->params.null_reduction, 1},
      {"NullMove Reduction", "99", &test_engine()->search->params.null_reduction, 3},
      {"Verification Reduction", "0", &test_engine()->search->params.verify_reduction, 1},
      {"Verification Reduction", "7", &test_engine()->search->params.verify_reduction, 6},
      {"History Threshold", "250", &test_engine()->search->params.history_threshold, 16384},
      {"Vorn History Threshold", "-1", &test_engine()->search->params.ext_history_threshold, 0},
      {"Futility Margin (Depth=1)", "-300", &test_engine()->search->params.futility_margin_1, 0},
      {"Futility Margin (Depth=2)", "99999", &test_engine()->search->params.futility_margin_2, 3500},
      {"Delta Margin", "600", &test_engine()->search->params.delta_margin, 500},
      {"Quiescence Check Plies", "1000000", &test_engine()->search->params.qsearch_check_floor, -1},
      {"Quiescence Check Plies", "-3", &test_engine()->search->params.qsearch_check_floor, 1},
  };
  for (const auto& c : cases) {
    // Starts each case from the defaults, so a value stored by an earlier case cannot affect this
    // one. Out-of-range values are pulled to the nearest bound: a threshold of 250 counts as 100
    // percent, giving 16384, and -3 check plies count as 0, giving a floor of 1.
    option_load_defaults(test_engine());
    option_store(test_engine(), c.name, c.value);
    option_search_params(test_engine(), &test_engine()->search->params);
    EXPECT_EQ(*c.field, c.expected) << c.name << " " << c.value;
  }
  option_load_defaults(test_engine());
  option_search_params(test_engine(), &test_engine()->search->params);
}

} // namespace
