// The PGN reader of "book make" and "analyse" on arbitrary text: every game
// read ends on a whole board, every move written in SAN reads back as itself,
// and the counts make a sorted book.
#include <cstdint>
#include <cstdio>

#include "board/makemove.h"
#include "book/book_make.h"
#include "book/pgn.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup();
  if (size == 0) return 0;
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (stream == nullptr) return 0;
  static PgnReader reader;
  static PgnGame game;
  static BookCounts counts;
  book_make_init(&counts);
  pgn_reader_init(&reader, stream);
  // The book maker skips set-up games, the analysis reads them: the first byte chooses.
  reader.decode_set_up = (data[0] & 1) != 0;
  static Board board;
  while (pgn_read_game(&reader, &game, PGN_MAX_PLIES)) {
    fuzz_check(game.ply_count >= 0 && game.ply_count <= PGN_MAX_PLIES, "ply count in range");
    fuzz_check(board_verify(&game.board), "board after the game inconsistent");
    book_make_add_game(&counts, &game, BOOK_DEFAULT_MAX_PLY);
    char message[64];
    if (game.ply_count > 0) fuzz_check(pgn_start_board(&game, &board, message, sizeof message), "start board");
    for (int i = 0; i < game.ply_count; i++) {
      char san[16];
      pgn_san_from_move(&board, game.move[i], san, sizeof san);
      fuzz_check(pgn_move_from_san(san, &board) == game.move[i], "SAN reads back as its move");
      UndoRecord undo;
      board_make_move(&board, game.move[i], &undo);
    }
    if (game.ply_count > 0) fuzz_check(board.key == game.board.key, "replayed game ends where it was read");
  }
  std::fclose(stream);
  const std::vector<BookEntry> entries = book_make_entries(&counts, 1);
  for (size_t i = 1; i < entries.size(); i++) fuzz_check(entries[i - 1].key <= entries[i].key, "book sorted");
  return 0;
}
