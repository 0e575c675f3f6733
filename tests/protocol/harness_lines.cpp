// The line-level harness calls, the same on every system; they stand on the
// per-system reads and writes of harness.cpp and harness_windows.cpp.
#include "harness.h"

bool harness_line_hidden(const EngineProcess* engine, const std::string& line) {
  // rfind from position 0 can match only at the start, which makes it a prefix test.
  return !engine->show_table_line && line.rfind("info string Hash ", 0) == 0;
}

// From "ab\r\ncd" this returns "ab" and leaves "cd" pending until its newline arrives. The line is
// meaningful only on true, since a hidden one may have been written to it before false.
bool harness_take_line(EngineProcess* engine, std::string* line) {
  for (;;) {
    size_t newline = engine->out_pending.find('\n');
    if (newline == std::string::npos) return false;
    *line = engine->out_pending.substr(0, newline);
    engine->out_pending.erase(0, newline + 1);
    if (!line->empty() && line->back() == '\r') line->pop_back();
    if (!harness_line_hidden(engine, *line)) return true;
  }
}

bool engine_send(EngineProcess* engine, const std::string& line) { return engine_send_raw(engine, line + "\n"); }

bool engine_start(EngineProcess* engine, const std::vector<std::string>& args, const std::string& directory,
                  const std::string& binary) {
  if (!engine_spawn(engine, args, directory, binary)) return false;
  const bool is_engine = binary.empty();
  // Another binary gets no option line, as it need not speak the engine's protocol.
  return !is_engine || engine->own_book || engine_send(engine, "setoption name OwnBook value false");
}

bool engine_read_until(EngineProcess* engine, const std::string& prefix, int timeout_ms,
                       std::vector<std::string>* lines) {
  long long deadline = harness_now_ms() + timeout_ms;
  std::string line;
  for (;;) {
    long long left = deadline - harness_now_ms();
    // With no time left the call still hands out lines already buffered, so a match among them is
    // found after the deadline.
    if (left < 0) left = 0;
    if (!engine_read_line(engine, &line, static_cast<int>(left))) return false;
    // Stored before the test, so on false the caller still has the lines that came.
    if (lines != nullptr) lines->push_back(line);
    if (line.compare(0, prefix.size(), prefix) == 0) return true;
  }
}

std::vector<std::string> engine_read_for(EngineProcess* engine, int ms) {
  std::vector<std::string> lines;
  long long deadline = harness_now_ms() + ms;
  std::string line;
  for (;;) {
    long long left = deadline - harness_now_ms();
    if (left <= 0) break;
    if (!engine_read_line(engine, &line, static_cast<int>(left))) {
      // False with the output still open is usually a timeout, and the check on left ends the
      // loop; a closed output would make it spin until then.
      if (!engine_output_open(engine)) break;
      continue;
    }
    lines.push_back(line);
  }
  return lines;
}

bool engine_handshake(EngineProcess* engine, const std::vector<std::string>& setoptions,
                      std::vector<std::string>* ready_lines) {
  std::string banner;
  // The banner comes unasked, so it is read before anything is sent here.
  if (!engine_read_line(engine, &banner, 10000)) return false;
  if (!engine_send(engine, "uci") || !engine_read_until(engine, "uciok", 10000)) return false;
  for (const std::string& option : setoptions) {
    if (!engine_send(engine, option)) return false;
  }
  // Replies to the options come ahead of "readyok", so they land in ready_lines too.
  return engine_send(engine, "isready") && engine_read_until(engine, "readyok", 30000, ready_lines);
}
