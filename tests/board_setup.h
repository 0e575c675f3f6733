// Shared set-up for the board, move and exchange tests.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/move.h"
#include "test_engine.h"

inline void board_tests_init() { test_engine(); }

// Boards are large (the key history); tests keep them on the heap.
inline std::unique_ptr<Board> board_from(const std::string& fen) {
  board_tests_init();
  std::unique_ptr<Board> board(new Board);
  board_from_fen(board.get(), fen.c_str());
  return board;
}

// A Chess960 board, castling rooks by file; null for a bad FEN.
inline std::unique_ptr<Board> board_from_chess960(const std::string& fen) {
  board_tests_init();
  std::unique_ptr<Board> board(new Board);
  char message[64];
  if (!board_read_fen(board.get(), fen.c_str(), true, message, sizeof message)) return nullptr;
  return board;
}

inline std::string square_name(int square) {
  return {(char)(square_file(square) + 93), (char)(square_rank(square) + 45)};
}

// Every field, and the key history up to its size.
inline bool board_same(const Board& a, const Board& b) {
  if (std::memcmp(&a, &b, offsetof(Board, key_history)) != 0) return false;
  return std::memcmp(a.key_history, b.key_history, sizeof(uint64_t) * a.history_size) == 0;
}

inline std::string move_text(Move move) {
  char text[8];
  move_to_string(move, text, sizeof(text));
  return text;
}

inline std::vector<std::string> list_texts(const MoveList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.size; i++) texts.push_back(move_text(list.move[i]));
  return texts;
}

// Parses a move text on the board; the move must be legal there.
inline Move legal_move(Board* board, const char* text) {
  const Move move = move_from_string(text, board);
  MoveList list;
  gen_legal_moves(&list, board);
  for (int i = 0; i < list.size; i++) {
    if (list.move[i] == move) return move;
  }
  return MOVE_NONE;
}

inline int sq(const char* name) { return square_from_string(name); }
