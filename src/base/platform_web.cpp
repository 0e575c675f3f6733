// The platform layer for WebAssembly (Emscripten): a browser's page or
// worker, or Node.js. One thread; files are the module's own (the book is
// packed into it) or, for the tools under Node.js, the host's.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/platform.h"

double now_real() { return emscripten_get_now() / 1000.0; }

// A page has no processor clock of its own: its one thread runs the search.
double now_cpu() { return now_real(); }

void platform_unbuffer_stdio() {}

bool platform_stderr_is_terminal() { return false; }

// The module reads its commands from the page, not from standard input,
// which a page does not have: it is empty.
bool platform_stdin_ready() { return true; }

bool platform_stdin_read_line(char* buffer, int size, bool* whole) {
  if (size > 0) buffer[0] = '\0';
  *whole = true;
  return false;
}

// The module's files stand at its root.
bool platform_executable_directory(char* buffer, int size) {
  if (size < 2) return false;
  std::strcpy(buffer, "/");
  return true;
}

bool platform_working_directory(char* buffer, int size) {
  if (size < 2 || getcwd(buffer, static_cast<size_t>(size) - 1) == nullptr) return false;
  const size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '/') return true;
  if (static_cast<int>(length) + 2 > size) return false;
  buffer[length] = '/';
  buffer[length + 1] = '\0';
  return true;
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

// Linear memory has no pages to choose: the table is an aligned block of it.
void* platform_table_alloc(std::size_t size, PlatformPages* pages) {
  *pages = PLATFORM_PAGES_NORMAL;
  const std::size_t align = 64;
  return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void platform_table_free(void* block, std::size_t) { std::free(block); }

long long platform_table_large_bytes(const void*, std::size_t) { return -1; }
