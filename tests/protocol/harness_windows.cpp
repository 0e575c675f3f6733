// The harness on Windows: the engine runs as a child started by CreateProcess
// with pipes made by CreatePipe, as a Windows GUI starts it, so the engine's
// input test meets a real Windows pipe.
#include "harness.h"

#include <string>

#include "console_keys.h"

namespace {

// Large enough that neither side blocks on a full pipe while the other
// writes: the tests write and read from one thread.
enum { PIPE_SIZE = 1 << 20, POLL_SLEEP_MS = 1 };

long long now_ms() { return static_cast<long long>(GetTickCount64()); }

// Appends what the pipe holds without blocking; false once the writer is gone
// and the pipe is empty.
bool drain_pipe(HANDLE pipe, std::string* into) {
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    char buffer[65536];
    DWORD want = available < sizeof(buffer) ? available : static_cast<DWORD>(sizeof(buffer));
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, want, &got, nullptr)) return false;
    into->append(buffer, got);
  }
}

void close_handle(void** handle) {
  if (*handle != nullptr) CloseHandle(static_cast<HANDLE>(*handle));
  *handle = nullptr;
}

void drain_stderr(EngineProcess* engine) {
  if (engine->engine_errors == nullptr) return;
  if (!drain_pipe(static_cast<HANDLE>(engine->engine_errors), &engine->err_text)) {
    close_handle(&engine->engine_errors);
  }
  // Standard error is a text stream: its lines end in CR LF here.
  for (size_t at; (at = engine->err_text.find("\r\n")) != std::string::npos;) engine->err_text.erase(at, 1);
}

// Reads what standard output holds; closes it at its end.
void drain_stdout(EngineProcess* engine) {
  if (engine->from_engine == nullptr) return;
  if (!drain_pipe(static_cast<HANDLE>(engine->from_engine), &engine->out_pending)) {
    close_handle(&engine->from_engine);
  }
}

// A bare file name is looked for beside the test executable, where the build
// puts vorn.exe and vorn-tool.exe.
std::string resolve_binary(const std::string& name) {
  if (name.find_first_of("\\/:") != std::string::npos) return name;
  char own[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, own, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return name;
  std::string path(own, length);
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// The command line the child's C library splits back into arguments.
std::string quote_argument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      backslashes++;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

bool make_pipe(HANDLE* read_end, HANDLE* write_end, bool child_reads) {
  SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(read_end, write_end, &inherit, PIPE_SIZE)) return false;
  // Only the child's end is inherited, or a later child would hold this
  // engine's pipes open.
  SetHandleInformation(child_reads ? *write_end : *read_end, HANDLE_FLAG_INHERIT, 0);
  return true;
}

// Starts the child with the given standard input and pipes for its output.
// A pipe's read end is closed here; a console (in_write null) the caller keeps.
bool start_with_input(EngineProcess* engine, HANDLE in_read, HANDLE in_write, const std::vector<std::string>& args,
                      const std::string& directory, const std::string& binary) {
  HANDLE out_read, out_write, err_read, err_write;
  if (!make_pipe(&out_read, &out_write, false)) return false;
  if (!make_pipe(&err_read, &err_write, false)) return false;
  std::string path = resolve_binary(binary.empty() ? std::string(VORN_ENGINE_PATH) : binary);
  std::string command = quote_argument(path);
  for (const std::string& arg : args) command += " " + quote_argument(arg);

  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION info = {};
  BOOL started = CreateProcessA(path.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                directory.empty() ? nullptr : directory.c_str(), &startup, &info);
  if (in_write != nullptr) CloseHandle(in_read);
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (!started) {
    if (in_write != nullptr) CloseHandle(in_write);
    CloseHandle(out_read);
    CloseHandle(err_read);
    return false;
  }
  CloseHandle(info.hThread);
  engine->process = info.hProcess;
  engine->to_engine = in_write;
  engine->from_engine = out_read;
  engine->engine_errors = err_read;
  return true;
}

HANDLE open_console_input() {
  SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     OPEN_EXISTING, 0, nullptr);
}

} // namespace

bool engine_spawn(EngineProcess* engine, const std::vector<std::string>& args, const std::string& directory,
                  const std::string& binary) {
  HANDLE in_read, in_write;
  if (!make_pipe(&in_read, &in_write, true)) return false;
  return start_with_input(engine, in_read, in_write, args, directory, binary);
}

bool engine_start_console(EngineProcess* engine) {
  HANDLE console = open_console_input();
  if (console == INVALID_HANDLE_VALUE) {
    // No usable console (started without one, or detached): make our own.
    FreeConsole();
    AllocConsole();
    console = open_console_input();
  }
  if (console == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) {
    CloseHandle(console);
    return false;
  }
  // A person's console: whole lines, echoed, with the window and mouse events
  // the engine must switch off itself.
  SetConsoleMode(console, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT |
                              ENABLE_MOUSE_INPUT);
  FlushConsoleInputBuffer(console);
  if (!start_with_input(engine, console, nullptr, {}, "", "")) {
    CloseHandle(console);
    return false;
  }
  engine->console = console;
  return true;
}

bool engine_type(EngineProcess* engine, const std::string& keys) {
  if (engine->console == nullptr) return false;
  const std::vector<INPUT_RECORD> events = console_keys(keys);
  DWORD written = 0;
  const DWORD count = static_cast<DWORD>(events.size());
  return WriteConsoleInputW(static_cast<HANDLE>(engine->console), events.data(), count, &written) && written == count;
}

bool engine_send_raw(EngineProcess* engine, const std::string& bytes) {
  if (engine->to_engine == nullptr) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    DWORD want = static_cast<DWORD>(bytes.size() - done);
    if (!WriteFile(static_cast<HANDLE>(engine->to_engine), bytes.data() + done, want, &written, nullptr)) return false;
    done += written;
  }
  return true;
}

bool engine_read_line(EngineProcess* engine, std::string* line, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (harness_take_line(engine, line)) return true;
    if (engine->from_engine == nullptr) return false;
    drain_stderr(engine);
    drain_stdout(engine);
    if (harness_take_line(engine, line)) return true;
    if (engine->from_engine == nullptr) return false;
    if (now_ms() >= deadline) return false;
    Sleep(POLL_SLEEP_MS);
  }
}

void engine_close_input(EngineProcess* engine) { close_handle(&engine->to_engine); }

bool engine_wait_exit(EngineProcess* engine, int timeout_ms) {
  if (engine->exited) return true;
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    // Keep the pipes flowing so the engine never blocks on a full pipe.
    drain_stderr(engine);
    drain_stdout(engine);
    if (WaitForSingleObject(static_cast<HANDLE>(engine->process), POLL_SLEEP_MS) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(static_cast<HANDLE>(engine->process), &code);
      engine->exited = true;
      engine->exit_status = static_cast<int>(code);
      // The child's ends are closed now: read both pipes to their end.
      for (int i = 0; i < 1000 && (engine->engine_errors != nullptr || engine->from_engine != nullptr); i++) {
        drain_stderr(engine);
        drain_stdout(engine);
        if (engine->engine_errors != nullptr || engine->from_engine != nullptr) Sleep(POLL_SLEEP_MS);
      }
      return true;
    }
    if (now_ms() >= deadline) return false;
  }
}

void engine_stop(EngineProcess* engine) {
  if (engine->process != nullptr && !engine->exited) {
    TerminateProcess(static_cast<HANDLE>(engine->process), 137);
    WaitForSingleObject(static_cast<HANDLE>(engine->process), INFINITE);
    engine->exited = true;
  }
  close_handle(&engine->process);
  engine_close_input(engine);
  close_handle(&engine->from_engine);
  close_handle(&engine->engine_errors);
  close_handle(&engine->console);
}

long long harness_now_ms() { return now_ms(); }

bool engine_output_open(const EngineProcess* engine) { return engine->from_engine != nullptr; }
