// Paths and files where the system is POSIX: Linux, and WebAssembly, whose
// runtime gives the same calls over the module's own files or the host's.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/platform.h"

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
