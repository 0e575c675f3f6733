// POSIX services: a monotonic clock, the process's processor clock, a
// non-blocking readiness test of standard input, the engine's directories and
// large-page memory for the transposition table.
#include "base/platform.h"
#include "base/util.h"

#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

namespace {

// Standard input is read here, past stdio, so that the poll can tell a whole
// line from the first bytes of one: a search must never wait in a read for
// the rest of a line. The stream is the process's, so its buffer is too:
// embedded engines read their own inputs, never this one.
enum { STDIN_BUFFER_SIZE = 65536 };
char stdin_buffer[STDIN_BUFFER_SIZE];
int stdin_start = 0; // first unread byte
int stdin_end = 0;   // one past the last byte read
bool stdin_closed = false;

// Reads what the system has, at most the buffer's free room; blocks only
// when wait is set. False when nothing came.
bool stdin_fill(bool wait) {
  if (stdin_closed) return false;
  if (stdin_start > 0) {
    std::memmove(stdin_buffer, stdin_buffer + stdin_start, static_cast<size_t>(stdin_end - stdin_start));
    stdin_end -= stdin_start;
    stdin_start = 0;
  }
  if (stdin_end == STDIN_BUFFER_SIZE) return false;
  if (!wait) {
    pollfd descriptor = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&descriptor, 1, 0);
    // POLLHUP and POLLERR mean the writer is gone: the read below sees the end.
    if (ready == 0 || (ready > 0 && (descriptor.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0)) return false;
  }
  for (;;) {
    ssize_t count = read(STDIN_FILENO, stdin_buffer + stdin_end, static_cast<size_t>(STDIN_BUFFER_SIZE - stdin_end));
    if (count > 0) {
      stdin_end += static_cast<int>(count);
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor the parent left non-blocking: the wait happens in poll.
      if (!wait) return false;
      pollfd descriptor = {STDIN_FILENO, POLLIN, 0};
      poll(&descriptor, 1, -1);
      continue;
    }
    if (count < 0) fatal_error("my_file_read_line(): fgets(): %s\n", std::strerror(errno));
    stdin_closed = true; // the end of input
    return false;
  }
}

// The next byte of standard input, or EOF at its end.
int stdin_next() {
  if (stdin_start == stdin_end && !stdin_fill(true)) return EOF;
  return static_cast<unsigned char>(stdin_buffer[stdin_start++]);
}

// The next byte without taking it, or EOF at the end.
int stdin_peek() {
  if (stdin_start == stdin_end && !stdin_fill(true)) return EOF;
  return static_cast<unsigned char>(stdin_buffer[stdin_start]);
}

bool stdin_line_waiting() {
  return stdin_closed || stdin_end - stdin_start == STDIN_BUFFER_SIZE ||
         std::memchr(stdin_buffer + stdin_start, '\n', static_cast<size_t>(stdin_end - stdin_start)) != nullptr;
}

} // namespace

bool platform_stdin_ready() {
  if (stdin_line_waiting()) return true;
  while (stdin_fill(false)) {
    if (stdin_line_waiting()) return true;
  }
  return stdin_line_waiting();
}

bool platform_stdin_read_line(char* buffer, int size, bool* whole) {
  // Byte by byte, so that a NUL inside the line cannot hide where it ends.
  int length = 0;
  int c = EOF;
  bool ended = false; // a newline or the end of input closed the line
  while (length < size - 1) {
    c = stdin_next();
    if (c == EOF || c == '\n') {
      ended = true;
      break;
    }
    buffer[length++] = static_cast<char>(c);
  }
  if (c == EOF && length == 0) return false;
  if (!ended) {
    // A full buffer: the line is whole when its newline (perhaps after a
    // carriage return) comes next; otherwise the byte stays for the next piece.
    c = stdin_peek();
    if (c == '\r') {
      stdin_start++; // the carriage return stays read: a tail is only skipped
      c = stdin_peek();
    }
    if (c == '\n') stdin_start++;
    ended = c == '\n' || c == EOF;
  }
  // "\r\n" ends a line as well as "\n" does.
  if (ended && length > 0 && buffer[length - 1] == '\r') length--;
  buffer[length] = '\0';
  if (whole != nullptr) *whole = ended;
  return true;
}

bool platform_executable_directory(char* buffer, int size) {
  if (size < 2) return false;
  ssize_t length = readlink("/proc/self/exe", buffer, (size_t)size - 1);
  if (length <= 0 || length >= size - 1) return false;
  buffer[length] = '\0';
  char* slash = std::strrchr(buffer, '/');
  if (slash == nullptr) return false;
  slash[1] = '\0';
  return true;
}

namespace {

// Transparent huge pages come in 2 MB; a block aligned to them can be backed
// by them throughout.
const std::size_t huge_page_size = std::size_t{2} << 20;

std::size_t page_rounded(std::size_t size) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

} // namespace

void* platform_table_alloc(std::size_t size, PlatformPages* pages) {
  *pages = PLATFORM_PAGES_NORMAL;
  const std::size_t length = page_rounded(size);
  // Mapped with room to spare, then trimmed to an aligned block.
  void* mapped = mmap(nullptr, length + huge_page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + huge_page_size - 1) & ~(uintptr_t{huge_page_size} - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t tail = aligned + length;
  const uintptr_t end = start + length + huge_page_size;
  if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
  void* block = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  // Refused where the kernel has no transparent huge pages or they are
  // switched off: the block then stays in normal pages.
  if (madvise(block, length, MADV_HUGEPAGE) == 0) *pages = PLATFORM_PAGES_ASKED;
#endif
  return block;
}

void platform_table_free(void* block, std::size_t size) {
  if (block != nullptr) munmap(block, page_rounded(size));
}

long long platform_table_large_bytes(const void* block, std::size_t size) {
  // The kernel lists each mapping with the huge pages that back it.
  std::FILE* maps = std::fopen("/proc/self/smaps", "r");
  if (maps == nullptr) return -1;
  const uintptr_t first = reinterpret_cast<uintptr_t>(block);
  const uintptr_t last = first + size;
  bool inside = false;
  bool found = false;
  long long bytes = 0;
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    uintmax_t from = 0, to = 0;
    // A mapping's first line is its address range; its fields follow.
    if (std::sscanf(line, "%" SCNxMAX "-%" SCNxMAX, &from, &to) == 2) {
      inside = from < last && to > first;
      found = found || inside;
      continue;
    }
    long long kilobytes = 0;
    if (inside && std::sscanf(line, "AnonHugePages: %lld kB", &kilobytes) == 1) bytes += kilobytes * 1024;
  }
  std::fclose(maps);
  if (!found) return -1;
  return bytes < static_cast<long long>(size) ? bytes : static_cast<long long>(size);
}
