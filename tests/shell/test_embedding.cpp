// Engines embedded in one process: each record searches, prints and obeys
// its own commands, whatever another one does meanwhile on another thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shell/bench.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "shell/uci.h"

namespace {

// The lines an engine printed, without their newlines.
struct Collected {
  std::vector<std::string> lines;
};

void collect(void* context, const char* line, int length) {
  static_cast<Collected*>(context)->lines.emplace_back(line, length > 0 ? length - 1 : 0);
}

// An input that has nothing to say until the search has polled it `wait`
// times, then says "stop".
struct StopLater {
  int wait;
  bool said;
};

bool stop_ready(void* context) {
  StopLater* stop = static_cast<StopLater*>(context);
  if (stop->said) return false;
  return --stop->wait <= 0;
}

bool stop_read(void* context, char* buffer, int size, bool* whole) {
  StopLater* stop = static_cast<StopLater*>(context);
  if (stop->said) return false;
  stop->said = true;
  std::snprintf(buffer, size, "stop");
  *whole = true;
  return true;
}

struct Embedded {
  Collected out;
  Engine* engine = nullptr;
  Embedded(const Embedded&) = delete;
  Embedded& operator=(const Embedded&) = delete;
  explicit Embedded(const EngineInput* in = nullptr) {
    engine_build_tables();
    const Sink sink = {collect, &out};
    engine = engine_new(&sink, in);
  }
  ~Embedded() {
    if (engine != nullptr) engine_free(engine);
  }
  void send(const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
      std::vector<char> line(command.begin(), command.end());
      line.push_back('\0');
      uci_dispatch(engine, line.data());
    }
  }
};

// A line without its clock readings ("time", "nps", "cpuload"), or "" for a
// line that only the clock decides to print (progress, the current move).
std::string without_clock(const std::string& line) {
  if (line.rfind("info currmove", 0) == 0) return "";
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  std::string kept;
  for (size_t i = 0; i < words.size(); i++) {
    if ((words[i] == "time" || words[i] == "nps" || words[i] == "cpuload") && i + 1 < words.size()) {
      i++;
      continue;
    }
    kept += (kept.empty() ? "" : " ") + words[i];
  }
  return kept;
}

// The lines that do not depend on the clock: a progress report and its
// table use come at the clock's pace, but a search's last report before
// "bestmove" does not.
std::vector<std::string> search_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < lines.size(); i++) {
    bool last_report = i + 2 < lines.size() && lines[i + 2].rfind("bestmove", 0) == 0;
    bool report = lines[i].rfind("info time", 0) == 0 ||
                  (lines[i].rfind("info hashfull", 0) == 0 && i > 0 && lines[i - 1].rfind("info time", 0) == 0);
    bool last_hashfull = i + 1 < lines.size() && lines[i + 1].rfind("bestmove", 0) == 0;
    if (report && !last_report && !last_hashfull) continue;
    // The kind of pages the table got depends on the system's memory at the time.
    if (lines[i].rfind("info string Hash", 0) == 0) continue;
    std::string line = without_clock(lines[i]);
    if (!line.empty()) kept.push_back(line);
  }
  return kept;
}

const std::vector<std::string> SCRIPT_A = {
    "setoption name OwnBook value false",
    "setoption name Hash value 8",
    "isready",
    "position fen r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "go depth 9",
    "position startpos moves e2e4 e7e5 g1f3",
    "go depth 8",
};

// Other weights, another table size, MultiPV and a second search that
// reads what the first left in the table.
const std::vector<std::string> SCRIPT_B = {
    "setoption name OwnBook value false",
    "setoption name Hash value 32",
    "setoption name Piece Activity value 150",
    "setoption name Material value 90",
    "setoption name MultiPV value 2",
    "isready",
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "go depth 7",
    "go depth 7",
};

struct Outcome {
  std::vector<std::string> lines;
  uint64_t nodes;
  Move best_move;
};

Outcome alone(const std::vector<std::string>& script) {
  Embedded embedded;
  embedded.send(script);
  return {search_lines(embedded.out.lines), embedded.engine->result.nodes, embedded.engine->result.best_move};
}

TEST(Embedding, TwoEnginesSearchingAtOnceGiveWhatEachGivesAlone) {
  const Outcome a_alone = alone(SCRIPT_A);
  const Outcome b_alone = alone(SCRIPT_B);
  ASSERT_GT(a_alone.lines.size(), 20u);
  // The weights and the lines make the second engine's search its own.
  EXPECT_NE(a_alone.nodes, b_alone.nodes);

  Embedded a, b;
  std::thread first([&a] { a.send(SCRIPT_A); });
  std::thread second([&b] { b.send(SCRIPT_B); });
  first.join();
  second.join();
  EXPECT_EQ(search_lines(a.out.lines), a_alone.lines);
  EXPECT_EQ(search_lines(b.out.lines), b_alone.lines);
  EXPECT_EQ(a.engine->result.nodes, a_alone.nodes);
  EXPECT_EQ(b.engine->result.nodes, b_alone.nodes);
  EXPECT_EQ(a.engine->result.best_move, a_alone.best_move);
  EXPECT_EQ(b.engine->result.best_move, b_alone.best_move);
}

// While one engine searches twice on, keeping its table between the
// searches, the other is told to empty its table, change its options and
// stop its own search: none of it reaches the first.
TEST(Embedding, StopSetoptionAndNewGameStayWithTheirEngine) {
  const Outcome b_alone = alone(SCRIPT_B);

  StopLater stop = {3, false};
  const EngineInput stop_input = {stop_read, stop_ready, &stop};
  Embedded a(&stop_input);
  Embedded b;
  std::thread first([&a] {
    a.send({"setoption name OwnBook value false", "isready", "go infinite"});
    for (int i = 0; i < 20; i++) {
      a.send({"ucinewgame", "setoption name Clear Hash", "setoption name Hash value 4",
              "setoption name MultiPV value 3", "setoption name Piece Activity value 50", "position startpos",
              "isready"});
    }
  });
  std::thread second([&b] { b.send(SCRIPT_B); });
  first.join();
  second.join();

  EXPECT_TRUE(stop.said);
  ASSERT_FALSE(a.out.lines.empty());
  EXPECT_EQ(a.out.lines.back(), "readyok");
  int bestmoves = 0;
  for (const std::string& line : a.out.lines) bestmoves += line.rfind("bestmove", 0) == 0;
  EXPECT_EQ(bestmoves, 1); // the stopped infinite search, and nothing else
  EXPECT_EQ(search_lines(b.out.lines), b_alone.lines);
  EXPECT_EQ(b.engine->result.nodes, b_alone.nodes);
  EXPECT_STREQ(option_get(b.engine, "Hash"), "32");
  EXPECT_STREQ(option_get(b.engine, "MultiPV"), "2");
}

// Made and freed without a search, and after searches on helper threads:
// the sanitizer build's leak check sees anything left behind.
TEST(Embedding, FreeingARecordLeavesNothing) {
  { Embedded idle; }
  Embedded used;
  used.send({"setoption name OwnBook value false", "setoption name Threads value 3", "isready",
             "position startpos moves d2d4", "go depth 5", "setoption name Threads value 2", "go depth 4"});
  EXPECT_EQ(used.out.lines.back().rfind("bestmove", 0), 0u);
  EXPECT_EQ(used.engine->search->pool.size, 2);
}

// "quit" ends an engine's own commands: the record stays for its owner to free.
TEST(Embedding, QuitEndsTheCommandsNotTheProcess) {
  Embedded engine;
  engine.send({"setoption name OwnBook value false", "isready", "quit", "isready"});
  ASSERT_FALSE(engine.out.lines.empty());
  EXPECT_EQ(engine.out.lines.back(), "readyok");
  int ready = 0;
  for (const std::string& line : engine.out.lines) ready += line == "readyok";
  EXPECT_EQ(ready, 1);
  EXPECT_TRUE(engine.engine->state.quit);
}

TEST(Embedding, TwoBenchesAtOnceEachSearchTheSignature) {
  Embedded a, b;
  BenchResult first = {0, 0.0}, second = {0, 0.0};
  std::thread one([&] { first = bench_run(a.engine, BENCH_DEFAULT_DEPTH, false); });
  std::thread two([&] { second = bench_run(b.engine, BENCH_DEFAULT_DEPTH, false); });
  one.join();
  two.join();
  EXPECT_EQ(first.nodes, 14050318u);
  EXPECT_EQ(second.nodes, 14050318u);
}

} // namespace
