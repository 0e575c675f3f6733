// A text as a file read from its start, for the readers that take a FILE.
#pragma once

#include <cstdio>
#include <string>

// Null when no temporary file can be made.
inline std::FILE* text_file(const std::string& text) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  return file;
}
