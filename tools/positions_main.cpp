// vorn-positions: every position of every game of a PGN file as a line of
// text (FEN, the move played in coordinates and in SAN, the material), for
// scripts that drive the engine over the protocol and cannot read SAN.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/makemove.h"
#include "board/tables.h"
#include "book/pgn.h"
#include "eval/wdl.h"
#include "shell/engine.h"

namespace {

// Replays each game from the start position and prints one line per move, describing the board
// before that move is made. The main loop builds the FEN, both notations and the material from the
// same board, and only then makes the move. Games that are set up or cannot be started are skipped
// but keep their number, and any fault makes the exit status 1.
std::string fen_of(const Board* board, int move_number) {
  static const char* const letters = "pnbrqk";
  std::string fen;
  for (int row = ROW_EIGHTH; row >= ROW_FIRST; row--) {
    int empty = 0;
    // Rows are 16 squares wide and the board lies in columns 4 to 11, so file a is column 4.
    for (int column = 4; column < 12; column++) {
      const int code = board->square[row * 16 + column];
      if (code == EMPTY) {
        empty++;
        continue;
      }
      // A run of empty squares is written as one digit before the next piece or at the row's end:
      // four empty, a white pawn and three empty give "4P3".
      if (empty > 0) fen += static_cast<char>('0' + empty);
      empty = 0;
      const char letter = letters[piece_to_kind[code]];
      fen += (code & PIECE_WHITE_FLAG) ? static_cast<char>(letter - 'a' + 'A') : letter;
    }
    if (empty > 0) fen += static_cast<char>('0' + empty);
    if (row > ROW_FIRST) fen += '/';
  }
  fen += board->side_to_move == WHITE ? " w " : " b ";
  const char* const rights = "KQkq";
  const size_t before = fen.size();
  for (int k = 0; k < 4; k++) {
    // Bit k of castling belongs to letter k of "KQkq", so bits 0 and 3 give "Kq".
    if (board->castling & (1 << k)) fen += rights[k];
  }
  if (fen.size() == before) fen += '-';
  fen += ' ';
  if (board->ep_square != 0) {
    // Files and ranks count from 4: file 8 gives 'a' + 4, which is 'e'.
    fen += static_cast<char>('a' + square_file(board->ep_square) - 4);
    fen += static_cast<char>('1' + square_rank(board->ep_square) - 4);
  } else {
    fen += '-';
  }
  return fen + " " + std::to_string(board->halfmove_clock) + " " + std::to_string(move_number);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr,
                 "usage: vorn-positions GAMES.pgn\n"
                 "Writes game, ply, FEN, move played (coordinates), move played (SAN) and material,\n"
                 "tab-separated, for each move of each game; exits 1 if a game's moves stop early.\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "vorn-positions: cannot open %s\n", argv[1]);
    return 2;
  }
  engine_build_tables();
  static PgnReader reader;
  static PgnGame game;
  static Board board;
  pgn_reader_init(&reader, file);
  int number = 0, faults = 0;
  while (pgn_read_game(&reader, &game, PGN_MAX_PLIES)) {
    number++;
    // A warning counts as a fault, but the moves that were read are still written.
    if (game.warning[0] != '\0') {
      std::fprintf(stderr, "vorn-positions: game %d, line %d: %s\n", number, game.warning_line, game.warning);
      faults++;
    }
    char message[64];
    if (game.set_up || !pgn_start_board(&game, &board, message, sizeof message)) {
      std::fprintf(stderr, "vorn-positions: game %d: only games from the start position are read\n", number);
      faults++;
      continue;
    }
    for (int ply = 0; ply < game.ply_count; ply++) {
      char uci[16], san[16];
      move_to_uci(game.move[ply], &board, uci, sizeof uci);
      pgn_san_from_move(&board, game.move[ply], san, sizeof san);
      // Plies 0 and 1 are both move 1, which holds because only games from the start position get
      // here.
      std::printf("%d\t%d\t%s\t%s\t%s\t%d\n", number, ply, fen_of(&board, ply / 2 + 1).c_str(), uci, san,
                  wdl_material(&board));
      UndoRecord undo;
      board_make_move(&board, game.move[ply], &undo);
    }
  }
  std::fclose(file);
  return faults > 0 ? 1 : 0;
}
