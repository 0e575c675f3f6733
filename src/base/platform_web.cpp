// The platform layer for WebAssembly (Emscripten): a browser's page or
// worker, or Node.js. One thread; files are the module's own (the book is
// packed into it) or, for the tools under Node.js, the host's.
#include <emscripten.h>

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

// Linear memory has no pages to choose: the table is an aligned block of it.
void* platform_table_alloc(std::size_t size, PlatformPages* pages) {
  *pages = PLATFORM_PAGES_NORMAL;
  const std::size_t align = 64;
  return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void platform_table_free(void* block, std::size_t) { std::free(block); }

long long platform_table_large_bytes(const void*, std::size_t) { return -1; }
