/*
 * Formats output lines, ends the program on fatal errors, and wraps allocation and C strings so
 * that a failed allocation exits through fatal_error instead of returning null.
 */
#include "shell/util.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

enum { SEND_BUFFER_SIZE = 4096 };

void send_line(const char* format, ...) {
  char buffer[SEND_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 4095 characters; the newline is added afterwards, so even a cut line
  // ends properly.
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  std::fprintf(stdout, "%s\n", buffer);
}

void fatal_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  // exit flushes stdout, so lines already sent still come out.
  std::exit(1);
}

void* my_malloc(std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) fatal_error("my_malloc(): malloc(): %s\n", std::strerror(errno));
  return block;
}

void mem_free(void* block) { std::free(block); }

char* text_copy(const char* text) {
  std::size_t length = std::strlen(text);
  char* copy = static_cast<char*>(my_malloc(length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

void text_assign(char** holder, const char* text) {
  // The old text is freed before the copy, so text must not point into it.
  if (*holder != nullptr) mem_free(*holder);
  *holder = text_copy(text);
}

bool text_equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool text_equal_nocase(const char* a, const char* b) {
  for (;; a++, b++) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // The characters matched above, so one terminator means both strings ended.
    if (*a == '\0') return true;
  }
}

bool my_file_read_line(std::FILE* stream, char* buffer, int size) {
  if (std::fgets(buffer, size, stream) == nullptr) {
    if (std::feof(stream)) return false;
    fatal_error("my_file_read_line(): fgets(): %s\n", std::strerror(errno));
  }
  char* newline = std::strchr(buffer, '\n');
  // None is found when the input ends without one or the line fills size - 1 characters.
  if (newline != nullptr) *newline = '\0';
  return true;
}
