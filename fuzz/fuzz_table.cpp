// Arbitrary bytes as a tablebase file: the check never reads past them, and
// a file it lets through is loaded and probed without a crash, every answer
// one the engine knows.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "syzygy/syzygy.h"

namespace {

// Tables of three men: their captures lead to two kings, which need no table.
const char* const NAMES[] = {"KRvK", "KQvK", "KPvK", "KBvK"};
const char PIECE[] = {'R', 'Q', 'P', 'B'};

std::string folder_path() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/vorn_fuzz_table_" + std::to_string(getpid());
}

bool write_file(const std::string& path, const unsigned char* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

std::vector<unsigned char> read_file(const std::string& path) {
  std::vector<unsigned char> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  unsigned char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

// Positions of the table's men: the kings on a few squares, the third man on
// every square, each side to move.
void probe_positions(int table) {
  static Board board;
  const char* kings[][2] = {{"a1", "h8"}, {"e1", "e8"}, {"c3", "f6"}, {"h1", "a8"}};
  for (const auto& pair : kings) {
    for (int square = 0; square < 64; square++) {
      char grid[8][9];
      for (int r = 0; r < 8; r++) {
        for (int f = 0; f < 8; f++) grid[r][f] = '1';
        grid[r][8] = '\0';
      }
      int wk = (pair[0][1] - '1') * 8 + (pair[0][0] - 'a'), bk = (pair[1][1] - '1') * 8 + (pair[1][0] - 'a');
      if (square == wk || square == bk) continue;
      grid[7 - wk / 8][wk % 8] = 'K';
      grid[7 - bk / 8][bk % 8] = 'k';
      grid[7 - square / 8][square % 8] = PIECE[table];
      for (int side = 0; side < 2; side++) {
        std::string fen;
        for (int r = 0; r < 8; r++) fen += std::string(grid[r]) + (r < 7 ? "/" : "");
        fen += side == 0 ? " w - - 0 1" : " b - - 0 1";
        char message[64];
        if (!board_read_fen(&board, fen.c_str(), false, message, sizeof message)) continue;
        int wdl = syzygy_probe_wdl(&board);
        fuzz_check(wdl == SYZYGY_FAILED || (wdl >= SYZYGY_LOSS && wdl <= SYZYGY_WIN), "a result the engine knows");
        int dtz_wdl = 0, dtz = 0;
        if (syzygy_probe_dtz(&board, &dtz_wdl, &dtz)) {
          fuzz_check(dtz_wdl >= SYZYGY_LOSS && dtz_wdl <= SYZYGY_WIN, "a distance's result the engine knows");
        }
      }
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup();
  if (size < 1) return 0;
  // The first byte picks the table and the kind; the rest is the file. A
  // copy of exactly its length lets the sanitizer see any read beyond it.
  int table = (data[0] >> 1) & 3;
  bool dtz = (data[0] & 1) != 0;
  std::vector<unsigned char> file(data + 1, data + size);
  char why[SYZYGY_FILE_TEXT_SIZE];
  if (!syzygy_check_table(NAMES[table], file.data(), (long long)file.size(), dtz, why, sizeof why)) return 0;

  // Let through: the prober maps it. A distance file needs its result file,
  // the shared one when VORN_FUZZ_TABLES names its folder.
  static const std::string folder = folder_path();
  mkdir(folder.c_str(), 0700);
  for (const char* name : NAMES) {
    std::remove((folder + "/" + name + ".rtbw").c_str());
    std::remove((folder + "/" + name + ".rtbz").c_str());
  }
  std::string base = folder + "/" + NAMES[table];
  if (!write_file(base + (dtz ? ".rtbz" : ".rtbw"), file.data(), file.size())) return 0;
  if (dtz) {
    const char* shared = std::getenv("VORN_FUZZ_TABLES");
    if (shared == nullptr) return 0;
    std::vector<unsigned char> results = read_file(std::string(shared) + "/" + NAMES[table] + ".rtbw");
    if (results.empty() || !write_file(base + ".rtbw", results.data(), results.size())) return 0;
  }
  SyzygyLoad load;
  syzygy_load(folder.c_str(), &load, nullptr);
  fuzz_check(load.rejected == 0, "a file the check let through loads");
  probe_positions(table);
  syzygy_load("", &load, nullptr);
  return 0;
}
