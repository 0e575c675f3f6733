// POSIX services: a monotonic clock, the process's processor clock and a
// non-blocking readiness test of standard input.
#include "base/platform.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

double now_real() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double now_cpu() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void platform_unbuffer_stdio() {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

bool platform_stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

bool platform_stdin_ready() {
#if defined(__GLIBC__)
  // Characters the stream has already read ahead are invisible to poll.
  if (stdin->_IO_read_ptr < stdin->_IO_read_end) return true;
#endif
  pollfd descriptor = {0, POLLIN, 0};
  int ready = poll(&descriptor, 1, 0);
  if (ready < 0) return true; // let the reader meet the error or the end of input
  // POLLHUP and POLLERR mean the writer is gone: the next read sees the end.
  return ready > 0 && (descriptor.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
