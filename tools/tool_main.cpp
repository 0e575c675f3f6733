// vorn-tool: command-line tools built on the engine's own code.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "shell/uci.h"
#include "tools/tools.h"

bool tool_read_fen(const char* command, Board* board, const char* fen, bool chess960) {
  char message[64];
  if (board_read_fen(board, fen, chess960, message, sizeof message)) return true;
  std::fprintf(stderr, "%s: bad FEN \"%s\": %s\n", command, fen, message);
  return false;
}

bool tool_take_flag(int* argc, char** argv, const char* flag) {
  for (int i = 1; i < *argc; i++) {
    if (std::strcmp(argv[i], flag) != 0) continue;
    for (int j = i; j + 1 < *argc; j++) argv[j] = argv[j + 1];
    (*argc)--;
    return true;
  }
  return false;
}

namespace {

struct ToolCommand {
  const char* name;
  int (*run)(Engine* engine, int argc, char** argv);
  const char* usage;
};

const ToolCommand tool_commands[] = {
    {"key", tool_key, "key [FEN]"},
    {"perft", tool_perft, "perft [--bulk] [--chess960] <depth> [FEN] | perft --suite FILE [--depth D] [--chess960]"},
    {"divide", tool_divide, "divide [--bulk] [--chess960] <depth> [FEN]"},
    {"eval", tool_eval, "eval [FEN]"},
    {"bench", tool_bench, "bench [--chess960] [--syzygy PATH] [depth [threads]]"},
    {"book", tool_book, "book probe <book> [FEN] | book make <out.bin> <games.pgn>..."},
    {"analyse", tool_analyse,
     "analyse GAMES.pgn [--output OUT.pgn] [--depth N] [--movetime MS] [--nodes N] [--threads T]"},
    {"suite", tool_suite, "suite FILE.epd [--depth N] [--movetime MS] [--nodes N] [--threads T]"},
};

int tool_usage() {
  std::fprintf(stderr, "usage: vorn-tool <command> [arguments]\n");
  for (const ToolCommand& command : tool_commands) std::fprintf(stderr, "  %s\n", command.usage);
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return tool_usage();
  for (const ToolCommand& command : tool_commands) {
    if (std::strcmp(argv[1], command.name) == 0) {
      engine_build_tables();
      const Sink out = {sink_stdout, nullptr};
      Engine* engine = engine_new(&out, nullptr);
      if (engine == nullptr) fatal_error("vorn-tool: no memory for the engine\n");
      // The tools never play from the engine's book (and say nothing about it).
      option_store(engine, "OwnBook", "false");
      uci_prepare_once(engine);
      // Subcommands see their own name as argv[0].
      const int status = command.run(engine, argc - 1, argv + 1);
      engine_free(engine);
      // Output that never arrived (a full disk, a closed pipe) is a failure.
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "vorn-tool %s: cannot write the output: %s\n", command.name, std::strerror(errno));
        return 1;
      }
      return status;
    }
  }
  return tool_usage();
}
