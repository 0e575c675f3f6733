// POSIX services: a monotonic clock, the process's processor clock, a
// non-blocking readiness test of standard input and the engine's directories.
#include "base/platform.h"
#include "base/util.h"

#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

bool platform_stdin_read_line(char* buffer, int size, bool* whole) {
  return my_file_read_line(stdin, buffer, size, whole);
}

namespace {

// Appends the separator; false when it does not fit.
bool end_with_separator(char* buffer, int size) {
  size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '/') return true;
  if ((int)length + 2 > size) return false;
  buffer[length] = '/';
  buffer[length + 1] = '\0';
  return true;
}

} // namespace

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

bool platform_working_directory(char* buffer, int size) {
  return size > 0 && getcwd(buffer, (size_t)size) != nullptr && end_with_separator(buffer, size);
}

bool platform_path_is_absolute(const char* path) { return path[0] == '/'; }

std::FILE* platform_open_read(const char* path) { return std::fopen(path, "rb"); }

char platform_path_list_separator() { return ':'; }

long long platform_file_size(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<long long>(status.st_size);
}

bool platform_folder_exists(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool platform_read_at(std::FILE* file, long long at, unsigned char* out, int count) {
  if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) return false;
  return std::fread(out, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
}
