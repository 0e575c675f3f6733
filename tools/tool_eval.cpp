// vorn-tool eval: the static evaluation of a position, term by term.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/tables.h"
#include "eval/eval.h"
#include "shell/engine.h"
#include "tools/tools.h"

namespace {

// Explains one position's static evaluation as text. tool_eval reads an optional window and a FEN,
// then evaluates the board three times with the main thread's context: in full with a trace, as
// the engine would within the window, and once more with the lazy test allowed. The small print
// helpers lay out the score pairs, squares and file masks found in the first trace. The board must
// have its piece-square tables set before any of these evaluations.
void print_pair(const char* name, EvalScore pair) {
  std::printf("  %-16s %7d %7d\n", name, pair.opening, pair.endgame);
}

// Square 0 stands for no square and prints as "-". The offsets map file 4 to 'a' (4 + 93 = 97) and
// rank 4 to '1' (4 + 45 = 49).
void print_square(int square) {
  if (square == 0) {
    std::printf("-");
  } else {
    std::printf("%c%c", square_file(square) + 93, square_rank(square) + 45);
  }
}

// Bit 0 is file a and bit 7 file h, so mask 0x81 prints "ah".
void print_files(int mask) {
  if (mask == 0) std::printf("-");
  for (int f = 0; f < 8; f++) {
    if (mask & (1 << f)) std::printf("%c", 'a' + f);
  }
}

} // namespace

// eval [--window ALPHA BETA] [FEN]
int tool_eval(Engine* engine, int argc, char** argv) {
  int alpha = -30000;
  int beta = 30000;
  int first = 1;
  // The window needs both numbers, hence at least four arguments, and must come first. atoi turns
  // a word that is not a number into 0.
  if (argc >= 4 && std::strcmp(argv[1], "--window") == 0) {
    alpha = std::atoi(argv[2]);
    beta = std::atoi(argv[3]);
    first = 4;
  }
  char fen[512] = "";
  for (int i = first; i < argc; i++) {
    // The 2 covers a joining blank and the terminator. With 500 characters held, a word of 10 just
    // fits the 512 bytes and one of 11 is refused before strcat could overrun.
    if (std::strlen(fen) + std::strlen(argv[i]) + 2 > sizeof(fen)) {
      std::fprintf(stderr, "eval: FEN too long\n");
      return 2;
    }
    if (i > first) std::strcat(fen, " ");
    std::strcat(fen, argv[i]);
  }
  if (fen[0] == '\0') std::strcpy(fen, START_FEN);

  static Board board;
  if (!tool_read_fen("eval", &board, fen, false)) return 1;
  // The engine's evaluation, with the main thread's caches and table.
  const EvalContext* context = &engine->search->pool.threads[0]->eval;
  // The tables must come from the same parameters as the context, and before the first evaluation,
  // so that the piece-square part matches the other terms.
  board_set_pst(&board, &context->params->pst);

  // The lazy test only shortens the evaluation; explain the full one.
  EvalTrace trace;
  const int full = eval_explain(context, &board, alpha, beta, false, &trace);
  // This value may come from the lazy test, so the first line printed can differ from the full
  // score further down.
  const int with_lazy = eval_board(context, &board, alpha, beta);
  std::printf("%d\n", with_lazy);

  const MaterialInfo& m = trace.material;
  const PawnInfo& p = trace.pawns;
  std::printf("fen: %s\n", fen);
  std::printf("side to move: %s\n", board.side_to_move == WHITE ? "white" : "black");
  std::printf("score, white's view: %d (full evaluation, side to move: %d)\n",
              board.side_to_move == WHITE ? full : -full, full);
  std::printf("components (white's view):  opening endgame\n");
  print_pair("material", trace.material_score);
  print_pair("piece-square", trace.pst);
  print_pair("pawns", trace.pawn);
  if (trace.scales_zero) {
    std::printf("  (both scales are 0: no further terms)\n");
  } else {
    print_pair("piece activity", trace.pieces);
    print_pair("king safety", trace.king);
    print_pair("passed pawns", trace.passers);
    print_pair("patterns", trace.patterns);
  }
  EvalScore total = {0, 0};
  const EvalScore* parts[] = {&trace.material_score, &trace.pst,     &trace.pawn,    &trace.pieces,
                              &trace.king,           &trace.passers, &trace.patterns};
  // Opening and endgame are summed separately; blending them by phase is a later step with its own
  // line.
  for (const EvalScore* part : parts) {
    total.opening += part->opening;
    total.endgame += part->endgame;
  }
  print_pair("total", total);
  std::printf("phase: %d (0 all pieces, 256 none)\n", m.phase);
  // With both scales 0 the evaluation ended early, so the values of later stages are left out here
  // and below.
  if (!trace.scales_zero) std::printf("blended: %d\n", trace.blended);
  for (int c = 0; c < 2; c++) {
    std::printf("scale %s: material %d, after draw rules %d", c == WHITE ? "white" : "black", m.scale[c],
                trace.draw_scale[c]);
    if (!trace.scales_zero) std::printf(", after opposite bishops %d", trace.final_scale[c]);
    std::printf(" (of 16)\n");
  }
  if (!trace.scales_zero) std::printf("scaled and clamped: %d\n", trace.scaled);

  std::printf("material: recognizer %s, info flags %d, side flags %d/%d, piece value %d/%d\n",
              material_recognizer_name(m.recognizer), m.info_flags, m.side_flags[WHITE], m.side_flags[BLACK],
              m.piece_value_sum[WHITE], m.piece_value_sum[BLACK]);
  std::printf("pawns: passed files ");
  print_files(p.passed_files[WHITE]);
  std::printf("/");
  print_files(p.passed_files[BLACK]);
  std::printf(", second-rank flags %d/%d, single-file pawn ", p.pawn_flags[WHITE], p.pawn_flags[BLACK]);
  print_square(p.single_file_pawn[WHITE]);
  std::printf("/");
  print_square(p.single_file_pawn[BLACK]);
  std::printf(" (relative squares)\n");

  // A second trace keeps the lazy run from overwriting the full one. Its return value is not
  // needed, only what it records about the lazy test.
  EvalTrace lazy;
  eval_explain(context, &board, alpha, beta, true, &lazy);
  // The order of the cases matters: the switch in the parameters is checked before the position's
  // own condition, so each message names the first reason that applies.
  if (!context->params->lazy) {
    std::printf("lazy test: off\n");
  } else if (!lazy.lazy_enabled) {
    std::printf("lazy test: skipped (a side has three or fewer pieces with its king)\n");
  } else {
    // With lazy material 500 and margin 300 the test returns 500 when beta <= 200 or alpha >= 800:
    // the material is then too far outside the window for the margin to bridge.
    std::printf("lazy test: returns %d when beta <= %d or alpha >= %d; window [%d, %d]: %s\n", lazy.lazy_material,
                lazy.lazy_material - context->params->lazy_margin, lazy.lazy_material + context->params->lazy_margin,
                alpha, beta, lazy.lazy_returned ? "returns at once" : "full evaluation");
  }
  return 0;
}
