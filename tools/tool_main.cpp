// vorn-tool: command-line tools built on the engine's own code.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "shell/uci.h"
#include "tools/tools.h"

// Runs one tool command per process. main looks the command up in a fixed table, answers help
// requests before any engine exists, then builds the tables and the engine, runs the command with
// shifted arguments and checks that its output arrived. The FEN reader and flag remover at the top
// are shared helpers for the commands. A command's return value becomes the exit status unless
// standard output failed.
bool tool_read_fen(const char* command, Board* board, const char* fen, bool chess960) {
  char message[64];
  if (board_read_fen(board, fen, chess960, message, sizeof message)) return true;
  std::fprintf(stderr, "%s: bad FEN \"%s\": %s\n", command, fen, message);
  return false;
}

// Removes the first match after argv[0] and closes the gap, so later parsing can rely on fixed
// positions: "perft --chess960 5" becomes "perft 5" with *argc 2. A repeated flag stays in the
// list.
bool tool_take_flag(int* argc, char** argv, const char* flag) {
  for (int i = 1; i < *argc; i++) {
    if (std::strcmp(argv[i], flag) != 0) continue;
    // The bound keeps argv[j + 1] inside the list. The slot past the new end keeps its old
    // pointer, so callers must go by *argc.
    for (int j = i; j + 1 < *argc; j++) argv[j] = argv[j + 1];
    (*argc)--;
    return true;
  }
  return false;
}

namespace {

struct ToolCommand {
  const char* name;
  // Gets its own name as argv[0] and returns the exit status.
  int (*run)(Engine* engine, int argc, char** argv);
  const char* usage;
  void (*details)(std::FILE* out); // more than the usage line, or null
};

// Lookup, the usage list and the help of each command all read this table, so a new command needs
// just one row here.
const ToolCommand tool_commands[] = {
    {"key", tool_key, "key [FEN]", nullptr},
    {"perft", tool_perft, "perft [--bulk] [--chess960] <depth> [FEN] | perft --suite FILE [--depth D] [--chess960]",
     nullptr},
    {"divide", tool_divide, "divide [--bulk] [--chess960] <depth> [FEN]", nullptr},
    {"eval", tool_eval, "eval [FEN]", nullptr},
    {"bench", tool_bench, "bench [--chess960] [--syzygy PATH] [depth [threads]]", nullptr},
    {"book", tool_book, "book probe <book> [FEN] | book make [--max-ply N] [--min-count N] <out.bin> <games.pgn>...",
     tool_book_details},
    {"analyse", tool_analyse,
     "analyse GAMES.pgn [--output OUT.pgn] [--depth N] [--movetime MS] [--nodes N] [--threads T]", nullptr},
    {"suite", tool_suite, "suite FILE.epd [--depth N] [--movetime MS] [--nodes N] [--threads T]", nullptr},
    {"wdl", tool_wdl, "wdl fit|check GAMES.pgn... [--hold-out-after R] [--by material|move]", tool_wdl_details},
};

// Names must match exactly, including case; null means no such command.
const ToolCommand* tool_find(const char* name) {
  for (const ToolCommand& command : tool_commands) {
    if (std::strcmp(name, command.name) == 0) return &command;
  }
  return nullptr;
}

bool tool_is_help(const char* word) { return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0; }

// Asked for, the usage goes to standard output; after a mistake, to standard error.
void tool_usage(std::FILE* out) {
  std::fprintf(out, "usage: vorn-tool <command> [arguments]\n");
  for (const ToolCommand& command : tool_commands) std::fprintf(out, "  %s\n", command.usage);
  std::fprintf(out, "vorn-tool <command> --help, or vorn-tool help <command>: that command alone\n");
}

int tool_command_help(const ToolCommand* command) {
  std::printf("usage: vorn-tool %s\n", command->usage);
  if (command->details != nullptr) command->details(stdout);
  return 0;
}

// The prefix tells whether the bad name came as a command or after "help". Status 2 marks a usage
// mistake.
int tool_refuse(const char* prefix, const char* name) {
  std::fprintf(stderr, "%s: unknown command \"%s\"\n", prefix, name);
  tool_usage(stderr);
  return 2;
}

// Also reached through --help and -h, so "vorn-tool --help key" explains key as "vorn-tool help
// key" does.
int tool_help(int argc, char** argv) {
  if (argc < 3) {
    tool_usage(stdout);
    return 0;
  }
  const ToolCommand* command = tool_find(argv[2]);
  if (command == nullptr) return tool_refuse("vorn-tool help", argv[2]);
  return tool_command_help(command);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    tool_usage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "help") == 0 || tool_is_help(argv[1])) return tool_help(argc, argv);
  const ToolCommand* command = tool_find(argv[1]);
  if (command == nullptr) return tool_refuse("vorn-tool", argv[1]);
  // A help word anywhere after the command wins over its other arguments, and is found before the
  // cost of building the engine.
  for (int i = 2; i < argc; i++) {
    if (tool_is_help(argv[i])) return tool_command_help(command);
  }
  // The tables come first: both the engine and the commands are set up on top of them.
  engine_build_tables();
  const Sink out = {sink_stdout, nullptr};
  Engine* engine = engine_new(&out, nullptr);
  if (engine == nullptr) fatal_error("vorn-tool: no memory for the engine\n");
  // The tools never play from the engine's book (and say nothing about it).
  option_store(engine, "OwnBook", "false");
  // Follows the option above so that this preparation already finds the engine's book turned off.
  uci_prepare_once(engine);
  // Subcommands see their own name as argv[0].
  const int status = command->run(engine, argc - 1, argv + 1);
  engine_free(engine);
  // Output that never arrived (a full disk, a closed pipe) is a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // fflush finds a failure in text still buffered, ferror one met by an earlier write. Either
    // replaces the command's own status, even a success.
    std::fprintf(stderr, "vorn-tool %s: cannot write the output: %s\n", command->name, std::strerror(errno));
    return 1;
  }
  return status;
}
