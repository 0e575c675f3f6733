// The match driver: the rules that end a game, the rating arithmetic, and the
// driver run as a program against the engine and against faulty engines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "board_setup.h"
#include "book/pgn.h"
#include "protocol/harness.h"
#include "tools/match.h"

namespace {

TEST(MatchOutcome, RulesThatEndAGame) {
  const struct {
    const char* fen;
    int repeats; // times the position stands in the key list
    int plies;   // of the game so far, against a cap of 600
    int end;
  } cases[] = {
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 1, 4, END_MATE},
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 100 60", 1, 4, END_MATE}, // mate beats fifty moves
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 1, 4, END_STALEMATE},
      {"8/8/8/4k3/8/8/4K3/4R3 w - - 100 80", 1, 4, END_FIFTY_MOVES},
      {"8/8/8/4k3/8/8/4K3/4R3 w - - 99 80", 1, 4, END_KINDS},
      {"8/8/8/4k3/8/8/4K3/4R3 w - - 10 80", 3, 4, END_REPETITION},
      {"8/8/8/4k3/8/8/4K3/4R3 w - - 10 80", 2, 4, END_KINDS},
      {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", 1, 4, END_MATERIAL},
      {"8/8/4k3/8/8/3K4/8/6N1 b - - 0 1", 1, 4, END_MATERIAL},
      {"8/8/4kb2/8/8/3K4/8/2B5 w - - 0 1", 1, 4, END_MATERIAL},   // bishops on dark squares
      {"8/2b5/4kb2/8/8/3K4/8/2B5 w - - 0 1", 1, 4, END_MATERIAL}, // three of them, still one colour
      {"8/8/4kb2/8/8/3K4/8/5B2 w - - 0 1", 1, 4, END_KINDS},      // opposite colours can mate
      {"8/8/4kn2/8/8/3K4/8/5B2 w - - 0 1", 1, 4, END_KINDS},
      {"8/8/4k3/8/8/3K4/8/5NN1 w - - 0 1", 1, 4, END_KINDS},
      {"8/8/4k3/8/8/3K4/4P3/8 w - - 0 1", 1, 4, END_KINDS},
      {"8/8/8/4k3/8/8/4K3/4R3 w - - 0 80", 1, 600, END_PLY_CAP},
      {"8/8/8/4k3/8/8/4K3/4R3 w - - 0 80", 1, 599, END_KINDS},
  };
  for (const auto& c : cases) {
    auto board = board_from(c.fen);
    std::vector<uint64_t> keys(1, board->key ^ 1); // another position first
    for (int i = 0; i < c.repeats; i++) keys.push_back(board->key);
    EXPECT_EQ(match_board_outcome(board.get(), keys, 600, c.plies), c.end) << c.fen << " " << c.repeats;
  }
}

TEST(MatchElo, DifferenceAndErrorBar) {
  MatchElo elo = match_elo(60, 20, 20);
  EXPECT_NEAR(elo.difference, 147.19, 0.01);
  EXPECT_NEAR(elo.error, 66.01, 0.01);
  elo = match_elo(7, 30, 7);
  EXPECT_NEAR(elo.difference, 0.0, 1e-9);
  EXPECT_GT(elo.error, 0.0);
  EXPECT_TRUE(std::isinf(match_elo(5, 0, 0).difference));
  EXPECT_TRUE(std::isinf(match_elo(5, 0, 0).error));
}

// The driver as a program: its output lines, its exit status and its errors.
struct MatchRun {
  std::vector<std::string> lines;
  int status = -1;
  std::string errors;
};

MatchRun run_match(const std::vector<std::string>& args) {
  MatchRun run;
  EngineProcess process;
  if (!engine_start(&process, args, "", VORN_MATCH_PATH)) return run;
  engine_close_input(&process);
  run.lines = engine_read_for(&process, 120000); // until the output closes
  engine_wait_exit(&process, 10000);
  run.status = process.exit_status;
  run.errors = process.err_text;
  engine_stop(&process);
  return run;
}

bool has_line(const MatchRun& run, const std::string& line) {
  for (const std::string& l : run.lines) {
    if (l == line) return true;
  }
  return false;
}

std::string write_file(const std::string& name, const std::string& text, bool executable = false) {
  std::string path = testing::TempDir() + "vorn_match_" + std::to_string(getpid()) + "_" + name;
  std::ofstream(path) << text;
  if (executable) chmod(path.c_str(), 0755);
  return path;
}

std::string openings_file() {
  return write_file("lines.tsv",
                    "eco\tname\tpgn\nC44\tKing's Pawn Game\t1. e4 e5 2. Nf3 Nc6\n"
                    "D06\tQueen's Gambit\t1. d4 d5 2. c4\n");
}

// An engine that speaks enough UCI to be started, then does what `on_go` says.
std::string fake_engine(const std::string& name, const std::string& on_go) {
  return write_file(name,
                    "#!/bin/sh\n"
                    "while read line; do\n"
                    "  case \"$line\" in\n"
                    "    uci) echo 'id name Fake'; echo uciok ;;\n"
                    "    isready) echo readyok ;;\n"
                    "    go*) " +
                        on_go +
                        " ;;\n"
                        "    quit) exit 0 ;;\n"
                        "  esac\n"
                        "done\n",
                    true);
}

// Reads back the games a match wrote; the count of games, or -1 without the file.
template <typename Check>
int read_games(const std::string& path, Check check) {
  board_tests_init();
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return -1;
  static PgnReader reader;
  static PgnGame game;
  pgn_reader_init(&reader, file);
  int games = 0;
  while (pgn_read_game(&reader, &game, PGN_MAX_PLIES)) {
    games++;
    check(game);
  }
  std::fclose(file);
  return games;
}

TEST(MatchDriver, PlaysEachLineWithBothColoursAndWritesPgnItCanReadBack) {
  std::string pgn = write_file("games.pgn", "");
  MatchRun run = run_match({"--a", VORN_ENGINE_PATH, "--b", VORN_ENGINE_PATH, "--option", "OwnBook=false", "--tc",
                            "1+0.01", "--lines", "2", "--plies", "3-4", "--max-plies", "30", "--concurrency", "2",
                            "--pgn", pgn, openings_file()});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(has_line(run, "time control 1+0.01, 4 games"));

  std::vector<std::string> firsts;
  int games = read_games(pgn, [&](const PgnGame& game) {
    EXPECT_STREQ(game.warning, ""); // every move readable and legal
    EXPECT_GE(game.ply_count, 4);
    EXPECT_LE(game.ply_count, 30);
    EXPECT_NE(game.result, PGN_RESULT_UNKNOWN);
    firsts.push_back(move_text(game.move[0]) + move_text(game.move[2]));
  });
  EXPECT_EQ(games, 4);
  // Each line twice; two games at a time finish in either order.
  std::sort(firsts.begin(), firsts.end());
  EXPECT_EQ(firsts, (std::vector<std::string>{"d2d4c2c4", "d2d4c2c4", "e2e4g1f3", "e2e4g1f3"}));
}

TEST(MatchDriver, FaultsLoseTheGameAndAreCountedForTheRightSide) {
  const struct {
    const char* name;
    const char* on_go;
    const char* count_line;
  } cases[] = {
      {"illegal", "echo 'bestmove a1a1'", "illegal moves: A 0, B 2"},
      {"slow", "sleep 1; echo 'bestmove e2e4'", "time losses: A 0, B 2"},
      {"crash", "exit 3", "disconnects or hangs: A 0, B 2"},
  };
  for (const auto& c : cases) {
    MatchRun run = run_match({"--a", VORN_ENGINE_PATH, "--b", fake_engine(c.name, c.on_go), "--option", "OwnBook=false",
                              "--tc", "0.2+0", "--lines", "1", openings_file()});
    EXPECT_EQ(run.status, 0) << c.name << run.errors;
    EXPECT_TRUE(has_line(run, c.count_line)) << c.name;
    EXPECT_TRUE(has_line(run, "A: 2 wins, 0 draws, 0 losses, score 100.0 %")) << c.name;
  }
}

// The longest move is measured against the clock the side had when asked,
// per side: a side that sleeps 0.3 s of its 1 s clock took 30 % of it, 20 %
// past the 0.1 s increment, and by its own count the 250 ms it says.
TEST(MatchDriver, LongestMoveIsAShareOfTheMoversClock) {
  MatchRun run = run_match({"--a", VORN_ENGINE_PATH, "--b",
                            fake_engine("sleepy", "sleep 0.3; echo 'info depth 1 time 250'; echo 'bestmove a1a1'"),
                            "--option", "OwnBook=false", "--tc", "1+0.1", "--lines", "1", openings_file()});
  ASSERT_EQ(run.status, 0) << run.errors;
  double share = -1, past_increment = -1, own_count = -1;
  for (const std::string& line : run.lines) {
    std::sscanf(line.c_str(), "B: longest move %lf %% of the clock, %lf %% past one increment, %lf %% by its own count",
                &share, &past_increment, &own_count);
  }
  EXPECT_GE(share, 30.0);
  EXPECT_LT(share, 60.0);                          // the fake's start-up and a loaded machine add a little
  EXPECT_NEAR(past_increment, share - 10.0, 0.15); // both rounded to a tenth
  EXPECT_DOUBLE_EQ(own_count, 25.0);
}

// A stray promotion letter on an en-passant capture names no move: the game
// ends there instead of going on with the capture.
TEST(MatchDriver, AStrayPromotionLetterIsAnIllegalMove) {
  std::string pgn = write_file("passant.pgn", "");
  const std::string lines = write_file("passant.tsv", "eco\tname\tpgn\nB00\tKing's Pawn\t1. e4 h6 2. e5 f5\n");
  MatchRun run = run_match({"--a", VORN_ENGINE_PATH, "--b", fake_engine("stray", "echo 'bestmove e5f6n'"), "--option",
                            "OwnBook=false", "--tc", "0.2+0", "--lines", "1", "--plies", "4-4", "--pgn", pgn, lines});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(has_line(run, "illegal moves: A 0, B 2"));

  int games = read_games(pgn, [](const PgnGame& game) {
    // The opening, then at most the engine's one move before the fake's first answer.
    EXPECT_LE(game.ply_count, 5);
  });
  EXPECT_EQ(games, 2);
}

// Each engine move carries the value of the mover's last scored info line,
// its depth and the move's time, as analysis tools read them back.
TEST(MatchDriver, MovesCarryTheMoversValueDepthAndTime) {
  std::string pgn = write_file("values.pgn", "");
  const std::string lines = write_file("values.tsv", "eco\tname\tpgn\nB00\tKing's Pawn\t1. e4 h6 2. e5 f5\n");
  const std::string fake = fake_engine(
      "valued", "echo 'info depth 3 score cp 12'; echo 'info depth 9 score mate -2 nodes 5'; echo 'bestmove e5f6'");
  MatchRun run = run_match({"--a", fake, "--b", VORN_ENGINE_PATH, "--option", "OwnBook=false", "--tc", "1+0", "--lines",
                            "1", "--plies", "4-4", "--pgn", pgn, lines});
  ASSERT_EQ(run.status, 0) << run.errors;
  std::FILE* file = std::fopen(pgn.c_str(), "r");
  ASSERT_NE(file, nullptr);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  // The fake's one legal move, then the engine's answer with its own value.
  EXPECT_NE(text.find("{end of opening} 3. exf6 {-M2/9 0."), std::string::npos) << text;
  size_t answer = text.find("s} ", text.find("exf6 {-M2/9"));
  ASSERT_NE(answer, std::string::npos) << text;
  double value = 0, seconds = -1;
  int depth = 0;
  char san[16];
  EXPECT_EQ(std::sscanf(text.c_str() + answer + 3, "%15s {%lf/%d %lfs}", san, &value, &depth, &seconds), 4) << text;
  EXPECT_GE(depth, 1);
  EXPECT_GE(seconds, 0.0);
}

TEST(MatchDriver, BadSetUpFailsWithAMessage) {
  const std::string lines = openings_file();
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"--a", VORN_ENGINE_PATH, "--b", "/no/such/engine", "--tc", "1+0", "--lines", "1", lines}, 1, "/no/such/engine"},
      {{"--a", VORN_ENGINE_PATH, "--b", VORN_ENGINE_PATH, "--tc", "1+0", "/no/such/lines.tsv"}, 1, "lines.tsv"},
      {{"--a", VORN_ENGINE_PATH, "--b", VORN_ENGINE_PATH, "--tc", "1+0", "--plies", "3-8", "--lines", "3", lines},
       1,
       "only 2"},
      {{"--a", VORN_ENGINE_PATH, "--b", VORN_ENGINE_PATH, "--tc", "fast", lines}, 2, "--tc"},
      {{"--a", VORN_ENGINE_PATH, "--tc", "1+0", lines}, 2, "--b"},
  };
  for (const auto& c : cases) {
    MatchRun run = run_match(c.args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  }
}

} // namespace
