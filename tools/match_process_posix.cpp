// Engine processes for vorn-match on POSIX systems: fork, exec and pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "tools/match.h"

namespace {

// Runs an engine as a child process and talks to it in lines over two pipes. Output gathers in
// pending until a newline completes a line, since one read may bring half a line or several. A
// descriptor of -1 marks a closed end, which writes and reads test first. Stopping asks the engine
// to quit, waits a bounded time, then kills it.
enum { QUIT_WAIT_MS = 2000, READ_CHUNK = 65536 };

long long monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

bool take_line(MatchProcess* process, std::string* line) {
  size_t newline = process->pending.find('\n');
  if (newline == std::string::npos) return false;
  // For "ok\r\n" the newline is at 3 and end is 2, giving "ok"; an empty line has nothing before
  // its newline to test.
  size_t end = newline > 0 && process->pending[newline - 1] == '\r' ? newline - 1 : newline;
  line->assign(process->pending, 0, end);
  process->pending.erase(0, newline + 1);
  return true;
}

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

} // namespace

bool match_process_start(MatchProcess* process, const std::string& path) {
  // A write to an engine that died must fail, not end the driver.
  signal(SIGPIPE, SIG_IGN);
  // Close-on-exec from the start: engines started meanwhile by other games
  // must not hold this engine's pipes open.
  int in_pipe[2], out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return false;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    // The copies made by dup2 lack close-on-exec, so 0 and 1 survive execv.
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    execv(path.c_str(), argv);
    // Reached only if execv fails; _exit leaves the driver's copied stdio buffers unflushed. The
    // parent has no error from start, just the end of the output.
    _exit(127);
  }
  // If the parent kept out_pipe[1], reads would never see end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  process->pid = pid;
  process->input = in_pipe[1];
  process->output = out_pipe[0];
  process->pending.clear();
  // Lets read return at once, so that poll does the waiting and the timeout can hold.
  fcntl(process->output, F_SETFL, O_NONBLOCK);
  return true;
}

bool match_process_write_line(MatchProcess* process, const std::string& line) {
  if (process->input < 0) return false;
  std::string bytes = line + "\n";
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(process->input, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

int match_process_read_line(MatchProcess* process, std::string* line, int timeout_ms) {
  long long deadline = monotonic_ms() + timeout_ms;
  for (;;) {
    if (take_line(process, line)) return MATCH_READ_LINE;
    if (process->output < 0) return MATCH_READ_CLOSED;
    char buffer[READ_CHUNK];
    ssize_t n = read(process->output, buffer, sizeof buffer);
    if (n > 0) {
      process->pending.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      close_fd(&process->output);
      continue;
    }
    // Reached only when read brought nothing, so a timeout of 0 still returns a line already in
    // the pipe.
    long long left = deadline - monotonic_ms();
    if (left <= 0) return MATCH_READ_TIMEOUT;
    pollfd fds = {process->output, POLLIN, 0};
    poll(&fds, 1, static_cast<int>(left));
  }
}

void match_process_stop(MatchProcess* process) {
  if (process->pid > 0) {
    match_process_write_line(process, "quit");
    close_fd(&process->input);
    pid_t pid = static_cast<pid_t>(process->pid);
    long long deadline = monotonic_ms() + QUIT_WAIT_MS;
    int status = 0;
    // Zero means still running; the engine's pid or an error ends the wait.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (monotonic_ms() >= deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      usleep(1000);
    }
  }
  process->pid = -1;
  close_fd(&process->input);
  close_fd(&process->output);
  process->pending.clear();
}
