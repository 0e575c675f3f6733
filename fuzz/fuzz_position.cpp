// The position command with an arbitrary move list after a valid FEN: the
// position reached is always whole, and a further list plays on it.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "shell/position.h"

namespace {

// Castling both ways, en passant, promotions and checks are one move away;
// the last ones castle by the Chess960 rule.
const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbqkb1r/pp1p1ppp/5n2/2pPp3/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 4",
    "8/1P4k1/8/8/8/8/6Kp/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 99 80",
    "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1",
    "2r2kr1/pppppppp/8/8/8/8/PPPPPPPP/2R2KR1 w GCgc - 0 1",
    "rk4r1/8/8/8/8/8/8/RK4R1 w KQkq - 0 1",
};

void run(const std::string& line) {
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  position_parse(fuzz_engine(), text.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup();
  if (size == 0) return 0;
  const int choice = (data[0] & 0x7F) % (int)(sizeof FENS / sizeof FENS[0]);
  // The high bit plays the list in Chess960, whose move texts differ.
  option_store(fuzz_engine(), "UCI_Chess960", (data[0] & 0x80) ? "true" : "false");
  const std::string moves(reinterpret_cast<const char*>(data + 1), size - 1);
  run(std::string("position fen ") + FENS[choice] + " moves " + moves);
  fuzz_check(board_verify(&fuzz_engine()->board), "board inconsistent after the move list");
  run("position startpos moves " + moves);
  fuzz_exercise_board(&fuzz_engine()->board);
  return 0;
}
