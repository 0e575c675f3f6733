/*
 * Runs the engine as a child process and moves bytes between its pipes and the buffers in
 * EngineProcess. engine_spawn comes first and fills in the descriptors; afterwards -1 in one means
 * closed, which the other calls test for. Both read ends are non-blocking, so engine_read_line
 * waits in poll and engine_wait_exit sleeps between tries, each emptying standard error as it
 * goes. Output gathers in out_pending, where harness_take_line cuts it into lines, so what arrives
 * during the wait for exit can still be read as lines afterwards.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Reads until nothing is left: end of file closes the descriptor and marks it -1, while a read
// that would block leaves it open for the next call.
void drain_stderr(EngineProcess* engine) {
  if (engine->engine_errors < 0) return;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(engine->engine_errors, buffer, sizeof(buffer));
    if (n > 0) {
      engine->err_text.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) {
      close(engine->engine_errors);
      engine->engine_errors = -1;
    }
    return;
  }
}

} // namespace

bool engine_spawn(EngineProcess* engine, const std::vector<std::string>& args, const std::string& directory,
                  const std::string& binary) {
  // A write to an engine that has exited would otherwise kill the test process; ignored, the
  // signal becomes a write error and engine_send_raw returns false.
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return false;
  std::string path = binary.empty() ? std::string(VORN_ENGINE_PATH) : binary;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (engine->input_file.empty()) {
      dup2(in_pipe[0], 0);
    } else {
      int file = open(engine->input_file.c_str(), O_RDONLY);
      // The file is opened before the chdir below, so a relative name counts from the test's own
      // directory. engine_spawn has already returned true in the parent by now, so a failure here
      // shows only as exit status 126, or 127 when execv fails.
      if (file < 0 || dup2(file, 0) < 0) _exit(126);
      close(file);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its copy of in_pipe[1] above all: while it held a writer to its own
    // input, it would never see end of file there.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // With the parent's copies of the write ends gone, read can return 0 once the engine has closed
  // its output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  engine->pid = pid;
  engine->to_engine = in_pipe[1];
  if (!engine->input_file.empty()) engine_close_input(engine);
  engine->from_engine = out_pipe[0];
  engine->engine_errors = err_pipe[0];
  fcntl(engine->from_engine, F_SETFL, O_NONBLOCK);
  fcntl(engine->engine_errors, F_SETFL, O_NONBLOCK);
  return true;
}

bool engine_send_raw(EngineProcess* engine, const std::string& bytes) {
  if (engine->to_engine < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes, so done marks where the next try goes on.
    ssize_t n = write(engine->to_engine, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool engine_read_line(EngineProcess* engine, std::string* line, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    // Buffered lines come first, so they are still returned after the output has closed or when
    // the timeout is 0.
    if (harness_take_line(engine, line)) return true;
    if (engine->from_engine < 0) return false;
    long long left = deadline - now_ms();
    if (left <= 0) return false;
    pollfd fds[2] = {{engine->from_engine, POLLIN, 0}, {engine->engine_errors, POLLIN, 0}};
    int count = engine->engine_errors >= 0 ? 2 : 1;
    // An interrupted poll, or one woken by standard error alone, goes on to a read that finds
    // nothing, and the loop works out the time left anew.
    if (poll(fds, count, static_cast<int>(left)) < 0 && errno != EINTR) return false;
    drain_stderr(engine);
    char buffer[65536];
    ssize_t n = read(engine->from_engine, buffer, sizeof(buffer));
    if (n > 0) {
      engine->out_pending.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      close(engine->from_engine);
      engine->from_engine = -1;
    }
  }
}

void engine_close_input(EngineProcess* engine) {
  if (engine->to_engine >= 0) close(engine->to_engine);
  engine->to_engine = -1;
}

bool engine_wait_exit(EngineProcess* engine, int timeout_ms) {
  if (engine->exited) return true;
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(engine->pid, &status, WNOHANG);
    if (done == engine->pid) {
      engine->exited = true;
      // An engine ended by SIGKILL, signal 9, gives 128 + 9 = 137.
      engine->exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Collect what is left on both pipes.
      if (engine->engine_errors >= 0) fcntl(engine->engine_errors, F_SETFL, 0);
      // The descriptor blocks now, so this reads to end of file and err_text is complete.
      drain_stderr(engine);
      std::string line;
      while (engine->from_engine >= 0) {
        char buffer[65536];
        ssize_t n = read(engine->from_engine, buffer, sizeof(buffer));
        if (n > 0) {
          engine->out_pending.append(buffer, static_cast<size_t>(n));
        } else {
          // EAGAIN means that some process still holds the write end, so the descriptor stays
          // open.
          if (n == 0 || errno != EAGAIN) {
            close(engine->from_engine);
            engine->from_engine = -1;
          }
          break;
        }
      }
      return true;
    }
    if (now_ms() >= deadline) return false;
    // Keep the pipes flowing so the engine never blocks on a full pipe.
    drain_stderr(engine);
    if (engine->from_engine >= 0) {
      char buffer[65536];
      ssize_t n = read(engine->from_engine, buffer, sizeof(buffer));
      if (n > 0) engine->out_pending.append(buffer, static_cast<size_t>(n));
    }
    usleep(2000);
  }
}

void engine_stop(EngineProcess* engine) {
  if (engine->pid > 0 && !engine->exited) {
    // SIGKILL can't be caught, so the blocking waitpid below gets its answer and leaves no zombie.
    kill(engine->pid, SIGKILL);
    int status = 0;
    waitpid(engine->pid, &status, 0);
    engine->exited = true;
  }
  engine_close_input(engine);
  if (engine->from_engine >= 0) close(engine->from_engine);
  if (engine->engine_errors >= 0) close(engine->engine_errors);
  engine->from_engine = -1;
  engine->engine_errors = -1;
}

long long harness_now_ms() { return now_ms(); }

bool engine_output_open(const EngineProcess* engine) { return engine->from_engine >= 0; }
