// Drives the real engine binary over pipes, the way a GUI does.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
// harness_windows.cpp: a Windows process with pipes made by CreatePipe, the
// pipes a Windows GUI hands its engine.
struct EngineProcess {
  void* process = nullptr;     // HANDLE of the child
  void* to_engine = nullptr;   // the engine's standard input
  void* from_engine = nullptr; // its standard output
  void* engine_errors = nullptr;
  void* console = nullptr; // the console input it reads, if started with one
#else
#include <sys/types.h>

struct EngineProcess {
  pid_t pid = -1;
  int to_engine = -1;   // the engine's standard input
  int from_engine = -1; // its standard output
  int engine_errors = -1;
  // Set before engine_start to read this file as standard input instead of a pipe.
  std::string input_file;
#endif
  std::string out_pending; // bytes read but not yet returned as lines
  std::string err_text;    // everything read from standard error so far
  bool exited = false;
  int exit_status = -1; // exit code, or 128 + signal
  // Set before engine_start for the tests about the book. Otherwise the
  // engine's first line is "OwnBook false": the build puts the book beside
  // the engine, and it would answer "go" without a search and name itself at
  // the first "isready".
  bool own_book = false;
  // The line on the memory the table got differs from machine to machine;
  // only the tests about it see it.
  bool show_table_line = false;
};

// True for an output line the harness keeps from the test.
bool harness_line_hidden(const EngineProcess* engine, const std::string& line);
// Takes the next whole line the engine wrote from what was read of its output,
// without its line end (LF, or CR LF as under Wine), passing over hidden ones.
bool harness_take_line(EngineProcess* engine, std::string* line);

// Starts VORN_ENGINE_PATH (or another binary) with the given arguments and
// working directory (empty: the test's own).
bool engine_start(EngineProcess* engine, const std::vector<std::string>& args = {}, const std::string& directory = "",
                  const std::string& binary = "");
// engine_start without the book guard: the per-system process start.
bool engine_spawn(EngineProcess* engine, const std::vector<std::string>& args, const std::string& directory,
                  const std::string& binary);

// Writes the text and one newline.
bool engine_send(EngineProcess* engine, const std::string& line);
// Writes raw bytes, newlines included as given.
bool engine_send_raw(EngineProcess* engine, const std::string& bytes);

// One line of standard output without its newline (nor the CR of a Windows
// line end); false on timeout or end of output.
bool engine_read_line(EngineProcess* engine, std::string* line, int timeout_ms);

// Reads lines until one starts with the prefix (that line included in lines);
// false on timeout or end of output.
bool engine_read_until(EngineProcess* engine, const std::string& prefix, int timeout_ms,
                       std::vector<std::string>* lines = nullptr);

// Every line that arrives within the time.
std::vector<std::string> engine_read_for(EngineProcess* engine, int ms);

void engine_close_input(EngineProcess* engine);

// Waits for the process to end; collects the rest of standard error.
bool engine_wait_exit(EngineProcess* engine, int timeout_ms);

// Kills the process if it still runs and closes the pipes.
void engine_stop(EngineProcess* engine);

// Sends "uci" (and options) and "isready", and waits for "readyok"; the banner is consumed.
// ready_lines, when given, gets what the "isready" brought, "readyok" included.
bool engine_handshake(EngineProcess* engine, const std::vector<std::string>& setoptions = {},
                      std::vector<std::string>* ready_lines = nullptr);

// The per-system pieces the shared line calls stand on: a millisecond clock
// and whether the engine's output is still open.
long long harness_now_ms();
bool engine_output_open(const EngineProcess* engine);

#ifdef _WIN32
// Starts the engine with a console as its standard input (this process's, made
// if it has none) and pipes for its output; false where no console can be had.
bool engine_start_console(EngineProcess* engine);
// Queues the text in that console as key presses; '\r' is the Enter key.
bool engine_type(EngineProcess* engine, const std::string& keys);
#endif
