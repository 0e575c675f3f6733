#include "base/util.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

enum { SEND_BUFFER_SIZE = 4096 };

bool send_quiet = false;

void send_line(const char* format, ...) {
  if (send_quiet) return;
  // One write per line: on an unbuffered stream a line written in pieces
  // costs a system call per piece.
  char buffer[SEND_BUFFER_SIZE + 1];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(buffer, SEND_BUFFER_SIZE, format, args);
  va_end(args);
  if (length < 0) length = 0;
  if (length > SEND_BUFFER_SIZE - 1) length = SEND_BUFFER_SIZE - 1;
  buffer[length] = '\n';
  std::fwrite(buffer, 1, static_cast<std::size_t>(length) + 1, stdout);
}

void fatal_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::exit(1);
}

bool (*mem_fail_hook)(std::size_t size) = nullptr;

void* mem_try_alloc(std::size_t size) {
  if (mem_fail_hook != nullptr && mem_fail_hook(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return std::malloc(size);
}

void* my_malloc(std::size_t size) {
  void* block = mem_try_alloc(size);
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
  if (*holder != nullptr) mem_free(*holder);
  *holder = text_copy(text);
}

bool text_equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool text_equal_nocase(const char* a, const char* b) {
  for (;; a++, b++) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    if (*a == '\0') return true;
  }
}

bool text_is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

const char* text_next_token(const char** cursor, int* length) {
  const char* p = *cursor;
  while (text_is_space(*p)) p++;
  const char* start = p;
  while (*p != '\0' && !text_is_space(*p)) p++;
  *cursor = p;
  *length = static_cast<int>(p - start);
  return *length > 0 ? start : nullptr;
}

bool text_token_is(const char* token, int length, const char* word) {
  return static_cast<int>(std::strlen(word)) == length && std::strncmp(token, word, length) == 0;
}

void text_squeeze(char* text) {
  const char* cursor = text;
  char* out = text;
  int length = 0;
  // The writer never passes the reader: every token moves left or stays.
  for (const char* token; (token = text_next_token(&cursor, &length)) != nullptr;) {
    if (out != text) *out++ = ' ';
    std::memmove(out, token, length);
    out += length;
  }
  *out = '\0';
}

bool my_file_read_line(std::FILE* stream, char* buffer, int size, bool* whole) {
  // Read byte by byte rather than with fgets, so that a NUL inside the line
  // cannot hide where it really ends.
  int length = 0;
  int c = EOF;
  bool ended = false; // a newline or the end of input closed the line
  while (length < size - 1) {
    c = std::getc(stream);
    if (c == EOF || c == '\n') {
      ended = true;
      break;
    }
    buffer[length++] = static_cast<char>(c);
  }
  if (c == EOF && std::ferror(stream)) fatal_error("my_file_read_line(): fgets(): %s\n", std::strerror(errno));
  if (c == EOF && length == 0) return false;
  if (!ended) {
    // A full buffer: the line is whole when its newline (perhaps after a
    // carriage return) comes next; otherwise the byte goes back for the next piece.
    c = std::getc(stream);
    if (c == '\r') {
      c = std::getc(stream);
      if (c != '\n' && c != EOF) std::ungetc(c, stream); // the carriage return stays read: a tail is only skipped
    } else if (c != '\n' && c != EOF) {
      std::ungetc(c, stream);
    }
    if (c == EOF && std::ferror(stream)) fatal_error("my_file_read_line(): fgets(): %s\n", std::strerror(errno));
    ended = c == '\n' || c == EOF;
  }
  // "\r\n" ends a line as well as "\n" does.
  if (ended && length > 0 && buffer[length - 1] == '\r') length--;
  buffer[length] = '\0';
  if (whole != nullptr) *whole = ended;
  return true;
}

bool file_replace(const char* file_name, const void* data, std::size_t size) {
  std::string temp_name;
  std::FILE* file = nullptr;
  for (int attempt = 0; attempt < 100 && file == nullptr; attempt++) {
    temp_name = std::string(file_name) + ".tmp" + std::to_string(attempt);
    std::error_code error;
    if (std::filesystem::exists(temp_name, error) || error) continue; // someone else's
    file = std::fopen(temp_name.c_str(), "wb");
    if (file == nullptr) return false;
  }
  if (file == nullptr) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  if (std::fflush(file) != 0) ok = false;
  if (std::fclose(file) != 0) ok = false;
  std::error_code error;
  if (ok) {
    std::filesystem::rename(temp_name, file_name, error);
    if (!error) return true;
  }
  const int saved = error ? error.value() : errno;
  std::remove(temp_name.c_str());
  errno = saved;
  return false;
}

bool file_is_same(const char* a, const char* b) {
  std::error_code error;
  return std::strcmp(a, b) == 0 || std::filesystem::equivalent(a, b, error);
}
