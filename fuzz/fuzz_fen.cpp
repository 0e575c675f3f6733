// The FEN reader on arbitrary text: it either refuses with a message or sets
// up a board that passes the consistency check.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup();
  static Board board;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Both readings: the standard one and the Chess960 one with its rook files.
  for (const bool chess960 : {false, true}) {
    char message[64];
    message[0] = '\0';
    if (board_read_fen(&board, text.c_str(), chess960, message, sizeof message)) {
      fuzz_exercise_board(&board);
    } else {
      fuzz_check(std::strncmp(message, "board_", 6) == 0, "a refusal names its fault");
    }
  }
  return 0;
}
