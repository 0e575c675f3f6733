// Endgame tablebases in the Syzygy format, read through the prober library:
// the board handed to it, and its answers in the engine's terms. Built
// without the library, every probe fails and a load finds nothing.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"

// Results from the side to move. Cursed wins and blessed losses are those
// that the fifty-move rule turns into draws.
enum {
  SYZYGY_LOSS = -2,
  SYZYGY_BLESSED_LOSS = -1,
  SYZYGY_DRAW = 0,
  SYZYGY_CURSED_WIN = 1,
  SYZYGY_WIN = 2,
  SYZYGY_FAILED = 3, // no table for the position, or a table that could not be read
};

enum { SYZYGY_MAX_MEN = 7, SYZYGY_FILE_TEXT_SIZE = 320 };

// How the search uses the tables; filled by the caller before every search.
struct SyzygyParams {
  int probe_depth; // least remaining depth at which the search probes
  bool rule50;     // cursed wins and blessed losses count as draws
  int probe_limit; // most men of a probed position
};

// What a load found. Files with a fault are left out and named to the
// caller's report function.
struct SyzygyLoad {
  int wdl_files;
  int dtz_files;
  int largest;  // men of the largest table found; 0 for none
  int rejected; // files found unusable
  // Some file left out is one the prober would still read: positions of as
  // many men as it has are not probed, and largest is below it.
  bool limited;
  int missing_folders;
};

// True when the build can read tables.
bool syzygy_supported();

// Outside a search: drops the tables held and loads those in the folders of
// path, separated by the system's list separator (empty: none). report, when
// given, is called for each folder that does not exist and each file left
// out, with a short reason, and the context given.
void syzygy_load(const char* path, SyzygyLoad* load, void (*report)(void* context, const char* what, const char* why),
                 void* context = nullptr);

// Men of the largest table held; 0 when none.
int syzygy_largest();

// The result of a position without castling rights; SYZYGY_FAILED when there
// is no answer. Every search thread may call it.
int syzygy_probe_wdl(const Board* board);

// Main thread only: the result and the distance to the next capture or pawn
// move (plies, positive when the side to move wins, 0 for a draw).
bool syzygy_probe_dtz(const Board* board, int* wdl, int* dtz);

// Main thread only: the result of each move of the list (from the mover's
// side) and, where the distance tables have it, its distance to the next
// capture or pawn move counted from the position (plies; 0 when only the
// result is known). False when some move has no answer.
bool syzygy_probe_root(const Board* board, const MoveList* list, int* wdl, int* dtz);

// The signature check of a table file's first four bytes (dtz false: a
// result file, true: a distance file) and a size the format allows. False
// with the reason in why.
bool syzygy_check_file(const unsigned char* data, long long size, bool dtz, char* why, int why_size);
// A table file's bytes, read through the function: false when it cannot
// give them.
struct SyzygySource {
  void* context;
  long long size;
  bool (*read)(void* context, long long at, int count, unsigned char* out);
};

// The whole check of the table of that name (such as KRPvKP) before the
// prober may map it: headers that agree with the file's size, block indexes
// that name its blocks, symbols that give values of the table's kind, and no
// block that the prober would decode past the end of the file. False with
// the reason in why.
bool syzygy_check_source(const char* name, const SyzygySource* source, bool dtz, char* why, int why_size);
// The same check of a file held in memory.
bool syzygy_check_table(const char* name, const unsigned char* data, long long size, bool dtz, char* why, int why_size);
