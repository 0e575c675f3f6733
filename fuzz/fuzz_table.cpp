// The tablebase file check on arbitrary bytes as a table file of each kind:
// it must never read past the bytes it was given, whatever the headers say.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "syzygy/syzygy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup();
  if (size < 1) return 0;
  // The first byte picks the table and the kind; the rest is the file. A
  // copy of exactly that length lets the sanitizer see any read beyond it.
  static const char* const names[] = {"KRvK", "KQvKR", "KPvK", "KPvKP", "KRvKP", "KBNvK", "KNNvKP", "KQRvKRP"};
  const char* name = names[(data[0] >> 1) & 7];
  bool dtz = (data[0] & 1) != 0;
  std::vector<unsigned char> file(data + 1, data + size);
  char why[SYZYGY_FILE_TEXT_SIZE];
  long long length = (long long)file.size();
  // As a whole file, and as the first bytes of a longer one.
  syzygy_check_table(name, file.data(), length, length, dtz, why, sizeof why);
  syzygy_check_table(name, file.data(), length, length + 64, dtz, why, sizeof why);
  return 0;
}
