// The command dispatcher fed arbitrary lines through the engine's own line
// reader. Every go gets a tiny depth so that a case stays fast; "quit" would
// end the fuzzer, so it is left out. A search polls no input in this build,
// so no "stop" could end an open-ended one: "infinite" and "ponder" are taken
// out of the line, and the best move is held afterwards as if such a search
// had ended by itself.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/util.h"
#include "fuzz_common.h"
#include "search/search.h"

namespace {

enum { LINE_SIZE = 65536 };

// "Hash" sets the table size; "Clear Hash" only empties the table and stays in.
bool sets_hash_size(const char* line) {
  std::string lower(line);
  for (char& c : lower) c = (char)std::tolower((unsigned char)c);
  return lower.find("hash") != std::string::npos && lower.find("clear hash") == std::string::npos;
}

void run_line(char* line) {
  // The dispatcher reads a line by its tokens, whatever white space is around
  // them: the checks here read the same tokens.
  std::string words(line);
  text_squeeze(&words[0]);
  words.resize(std::strlen(words.c_str()));
  const std::string command = words.substr(0, words.find(' '));
  if (command == "quit") return;
  // A larger table each case would only measure memset.
  if (command == "setoption" && sets_hash_size(words.c_str())) return;
  if (command == "go") {
    std::string go = "go";
    bool open_ended = false;
    for (size_t at = words.find(' '); at != std::string::npos;) {
      const size_t end = words.find(' ', at + 1);
      const std::string token = words.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      if (token == "infinite" || token == "ponder") {
        open_ended = true;
      } else {
        go += " " + token;
      }
      at = end;
    }
    // Twice: a keyword at the end of the line may swallow the first depth.
    go += " depth 1 depth 1";
    const bool idle = !uci_state.searching && !uci_state.bestmove_held;
    uci_dispatch(&go[0]);
    if (idle && open_ended) uci_state.bestmove_held = true;
  } else {
    uci_dispatch(line);
  }
  if (!uci_state.searching) fuzz_check(board_verify(&uci_board), "current position inconsistent");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup();
  // Each case starts from a fresh engine, apart from the one-time preparation.
  const bool init_done = uci_state.init_done;
  std::memset(&uci_state, 0, sizeof uci_state);
  uci_state.init_done = init_done;
  option_load_defaults();
  search_reset_state();
  board_from_fen(&uci_board, START_FEN);

  if (size == 0) return 0;
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (stream == nullptr) return 0;
  static char line[LINE_SIZE];
  bool whole = true;
  while (my_file_read_line(stream, line, sizeof line, &whole)) {
    if (whole) {
      run_line(line);
      continue;
    }
    // The tail of an over-long line is skipped, as the command loop does.
    while (my_file_read_line(stream, line, sizeof line, &whole) && !whole) {}
  }
  std::fclose(stream);
  return 0;
}
