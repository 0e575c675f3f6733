// Helpers for the search tests that drive the real engine.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

// The engine started (without its book, as the harness starts it), past "readyok".
inline bool search_engine_start(EngineProcess* engine, const std::vector<std::string>& setoptions = {}) {
  return engine_start(engine) && engine_handshake(engine, setoptions);
}

inline bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The word after key in an info line, or "" when absent.
inline std::string info_field(const std::string& line, const std::string& key) {
  std::string needle = " " + key + " ";
  size_t at = line.find(needle);
  if (at == std::string::npos) return "";
  size_t start = at + needle.size();
  size_t end = line.find(' ', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The moves after " pv ".
inline std::vector<std::string> info_pv(const std::string& line) {
  std::vector<std::string> moves;
  size_t at = line.find(" pv ");
  if (at == std::string::npos) return moves;
  size_t pos = at + 4;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    if (end > pos) moves.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return moves;
}

// The last line that starts with the prefix, or "".
inline std::string last_line_with(const std::vector<std::string>& lines, const std::string& prefix) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (starts_with(*it, prefix)) return *it;
  }
  return "";
}

inline std::string last_line_containing(const std::vector<std::string>& lines, const std::string& part) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->find(part) != std::string::npos) return *it;
  }
  return "";
}

// The depth of the last completed iteration: "info depth N seldepth ... nps ...".
inline int last_completed_depth(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (starts_with(*it, "info depth ") && it->find(" nps ") != std::string::npos) {
      return std::atoi(info_field(*it, "depth").c_str());
    }
  }
  return 0;
}

// Sends the go line and collects everything up to and including bestmove.
inline bool search_go(EngineProcess* engine, const std::string& go, std::vector<std::string>* lines,
                      int timeout_ms = 60000) {
  return engine_send(engine, go) && engine_read_until(engine, "bestmove", timeout_ms, lines);
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The line without the figures that depend on the clock.
inline std::string without_times(const std::string& line) {
  std::string out;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    std::string word = line.substr(pos, end - pos);
    out += (out.empty() ? "" : " ") + word;
    if (word == "time" || word == "nps" || word == "cpuload") {
      size_t next = line.find(' ', end + 1);
      end = next == std::string::npos ? line.size() : next;
    }
    pos = end + 1;
  }
  return out;
}

// The search's depth and best-line reports and its move, without the clock
// figures; the reports that come by time (progress, currmove) are left out.
inline std::vector<std::string> all_without_times(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (starts_with(line, "info depth ") || starts_with(line, "bestmove ")) out.push_back(without_times(line));
  }
  return out;
}
