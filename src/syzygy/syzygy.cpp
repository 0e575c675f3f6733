// The board handed to the prober, the load of a search path with its own
// file checks, and the answers turned into the engine's terms.
#include "syzygy/syzygy.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/platform.h"
#include "board/makemove.h"
#include "board/tables.h"

#if defined(VORN_SYZYGY)
#include <tbprobe.h>
#endif

namespace {

enum {
  NAME_SIZE = 16,
  PATH_TEXT_SIZE = 4096,
  KINDS = 5, // queen, rook, bishop, knight, pawn: the order of table names
};

const char kind_letters[KINDS + 1] = "QRBNP";

// The tables are the process's, whichever engine loaded them: one load at a
// time, and every engine's search reads the count.
std::atomic<int> largest_held(0);
std::mutex load_mutex;

// Men counted by kind for one side, and the table name part they make.
void side_name(const int* counts, char* text) {
  *text++ = 'K';
  for (int kind = 0; kind < KINDS; kind++) {
    for (int i = 0; i < counts[kind]; i++) *text++ = kind_letters[kind];
  }
  *text = '\0';
}

// Calls visit with every table name of 3 to SYZYGY_MAX_MEN men, white's men
// first: every split of up to five men between the sides. Names no table
// has are simply not found.
template <typename Visit>
void each_table_name(Visit visit) {
  int counts[2][KINDS];
  // Sets of up to five men as counts by kind, enumerated through a base-6 number.
  for (int white = 0; white < 7776; white++) {
    int sum_white = 0;
    for (int kind = 0, n = white; kind < KINDS; kind++, n /= 6) {
      counts[0][kind] = n % 6;
      sum_white += n % 6;
    }
    if (sum_white > SYZYGY_MAX_MEN - 2) continue;
    for (int black = 0; black < 7776; black++) {
      int sum_black = 0;
      for (int kind = 0, n = black; kind < KINDS; kind++, n /= 6) {
        counts[1][kind] = n % 6;
        sum_black += n % 6;
      }
      if (sum_white + sum_black > SYZYGY_MAX_MEN - 2 || sum_white + sum_black == 0) continue;
      char name[NAME_SIZE];
      side_name(counts[0], name);
      size_t length = std::strlen(name);
      name[length] = 'v';
      side_name(counts[1], name + length + 1);
      visit(name, sum_white + sum_black + 2);
    }
  }
}

bool file_read(void* context, long long at, int count, unsigned char* out) {
  return platform_read_at(static_cast<std::FILE*>(context), at, out, count);
}

// Checks one file; true when it exists and may be used.
bool check_table_file(const char* path, const char* name, bool dtz, char* why, int why_size, bool* exists) {
  long long size = platform_file_size(path);
  *exists = size >= 0;
  if (size < 0) return false;
  std::FILE* file = platform_open_read(path);
  if (file == nullptr) {
    std::snprintf(why, why_size, "cannot be opened");
    return false;
  }
  SyzygySource source = {file, size, file_read};
  bool good = syzygy_check_source(name, &source, dtz, why, why_size);
  std::fclose(file);
  return good;
}

// The prober's own checks, a signature and a size the format allows: a file
// that passes them but not ours would still be mapped.
bool passes_prober_checks(const char* path, bool dtz) {
  unsigned char head[4] = {0};
  std::FILE* file = platform_open_read(path);
  if (file == nullptr) return false;
  bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
  std::fclose(file);
  char why[SYZYGY_FILE_TEXT_SIZE];
  return read && syzygy_check_file(head, platform_file_size(path), dtz, why, sizeof why);
}

// The folders of a search path, one at a time.
template <typename Visit>
void each_folder(const char* path, Visit visit) {
  char separator = platform_path_list_separator();
  const char* start = path;
  for (;;) {
    const char* end = std::strchr(start, separator);
    size_t length = end != nullptr ? (size_t)(end - start) : std::strlen(start);
    if (length > 0 && length < PATH_TEXT_SIZE - NAME_SIZE - 8) {
      char folder[PATH_TEXT_SIZE];
      std::memcpy(folder, start, length);
      folder[length] = '\0';
      visit(folder);
    }
    if (end == nullptr) break;
    start = end + 1;
  }
}

#if defined(VORN_SYZYGY)

#if defined(VORN_SYZYGY_SERIAL)
// The system's library is built without locks of its own: a table is mapped
// at its first probe, so probes from several threads take turns.
std::mutex probe_mutex;
#define SYZYGY_LOCK std::lock_guard<std::mutex> guard(probe_mutex)
#else
#define SYZYGY_LOCK
#endif

struct Sets {
  uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
  unsigned ep;
  bool white_to_move;
};

void board_sets(const Board* board, Sets* sets) {
  const uint64_t* set = board->piece_set;
  sets->white = board->colour_set[WHITE];
  sets->black = board->colour_set[BLACK];
  sets->pawns = set[0] | set[1];
  sets->knights = set[2] | set[3];
  sets->bishops = set[4] | set[5];
  sets->rooks = set[6] | set[7];
  sets->queens = set[8] | set[9];
  sets->kings = set[10] | set[11];
  sets->ep = board->ep_square != 0 ? (unsigned)sq256_to_sq64[board->ep_square] : 0;
  sets->white_to_move = board->side_to_move == WHITE;
}

unsigned probe_wdl_sets(const Sets* s) {
  return tb_probe_wdl_impl(s->white, s->black, s->kings, s->queens, s->rooks, s->bishops, s->knights, s->pawns, s->ep,
                           s->white_to_move);
}

// The prober's promotion codes by the move's promotion field (N, B, R, Q).
const unsigned promotes_of_field[4] = {TB_PROMOTES_KNIGHT, TB_PROMOTES_BISHOP, TB_PROMOTES_ROOK, TB_PROMOTES_QUEEN};

bool move_matches(Move move, unsigned result) {
  if ((unsigned)(move & 0xFFF) != ((TB_GET_FROM(result) << 6) | TB_GET_TO(result))) return false;
  unsigned promotes = move_is_promotion(move) ? promotes_of_field[(move >> 12) & 3] : TB_PROMOTES_NONE;
  return promotes == TB_GET_PROMOTES(result);
}

// The prober's distance probe of a position, with the result of each move
// when results is given; TB_RESULT_FAILED where it may not be asked.
unsigned probe_root_board(const Board* board, unsigned* results) {
  if (board->castling != 0 || board->total_count > largest_held) return TB_RESULT_FAILED;
  Sets s;
  board_sets(board, &s);
  SYZYGY_LOCK;
  return tb_probe_root_impl(s.white, s.black, s.kings, s.queens, s.rooks, s.bishops, s.knights, s.pawns,
                            (unsigned)board->halfmove_clock, s.ep, s.white_to_move, results);
}

// The result and the signed distance of a probe's answer.
void result_parts(unsigned result, int* wdl, int* dtz) {
  *wdl = (int)TB_GET_WDL(result) - 2;
  int distance = (int)TB_GET_DTZ(result);
  *dtz = *wdl > 0 ? distance : *wdl < 0 ? -distance : 0;
}
#endif

} // namespace

bool syzygy_supported() {
#if defined(VORN_SYZYGY)
  return true;
#else
  return false;
#endif
}

int syzygy_largest() { return largest_held; }

void syzygy_load(const char* path, SyzygyLoad* load, void (*report)(void* context, const char* what, const char* why),
                 void* context) {
  std::lock_guard<std::mutex> loading(load_mutex);
  std::memset(load, 0, sizeof *load);
  largest_held = 0;
  bool empty = path[0] == '\0' || std::strcmp(path, "<empty>") == 0;
#if defined(VORN_SYZYGY)
  {
    SYZYGY_LOCK;
    tb_init("");
  }
#endif
  if (empty || !syzygy_supported()) return;

  each_folder(path, [&](const char* folder) {
    if (!platform_folder_exists(folder)) {
      load->missing_folders++;
      if (report != nullptr) report(context, folder, "is no folder");
    }
  });
  int damaged_limit = SYZYGY_MAX_MEN;
  // A table is the first of its name along the path, as the prober takes it.
  each_table_name([&](const char* name, int men) {
    for (int dtz = 0; dtz < 2; dtz++) {
      bool found = false;
      each_folder(path, [&](const char* folder) {
        if (found) return;
        char file[PATH_TEXT_SIZE + NAME_SIZE + 8];
        std::snprintf(file, sizeof file, "%s/%s%s", folder, name, dtz ? ".rtbz" : ".rtbw");
        char why[SYZYGY_FILE_TEXT_SIZE];
        bool exists = false;
        bool good = check_table_file(file, name, dtz != 0, why, sizeof why, &exists);
        if (!exists) return;
        found = true;
        if (!good) {
          load->rejected++;
          if (report != nullptr) report(context, file, why);
          // One the prober would still map: no position that could reach it
          // through captures and promotions, those of as many men, is probed.
          if (passes_prober_checks(file, dtz != 0) && men - 1 < damaged_limit) {
            damaged_limit = men - 1;
          }
          return;
        }
        if (dtz) {
          load->dtz_files++;
        } else {
          load->wdl_files++;
          if (men > load->largest) load->largest = men;
        }
      });
    }
  });
#if defined(VORN_SYZYGY)
  if (load->wdl_files > 0) {
    SYZYGY_LOCK;
    tb_init(path);
    if ((int)TB_LARGEST < load->largest) load->largest = (int)TB_LARGEST;
  }
#endif
  if (load->largest > damaged_limit) {
    load->largest = damaged_limit;
    load->limited = true;
  }
  largest_held = load->largest;
}

int syzygy_probe_wdl(const Board* board) {
#if defined(VORN_SYZYGY)
  if (board->castling != 0 || board->total_count > largest_held) return SYZYGY_FAILED;
  Sets sets;
  board_sets(board, &sets);
  unsigned result;
  {
    SYZYGY_LOCK;
    result = probe_wdl_sets(&sets);
  }
  return result == TB_RESULT_FAILED ? SYZYGY_FAILED : (int)result - 2;
#else
  (void)board;
  return SYZYGY_FAILED;
#endif
}

bool syzygy_probe_dtz(const Board* board, int* wdl, int* dtz) {
#if defined(VORN_SYZYGY)
  unsigned result = probe_root_board(board, nullptr);
  if (result == TB_RESULT_FAILED) return false;
  result_parts(result, wdl, dtz);
  return true;
#else
  (void)board;
  *wdl = SYZYGY_FAILED;
  *dtz = 0;
  return false;
#endif
}

bool syzygy_probe_root(const Board* board, const MoveList* list, int* wdl, int* dtz) {
#if defined(VORN_SYZYGY)
  if (list->size == 0) return false;
  // Of this call alone: engines of one process may rank their roots at once.
  unsigned root_results[TB_MAX_MOVES];
  unsigned result = probe_root_board(board, root_results);
  if (result != TB_RESULT_FAILED && result != TB_RESULT_CHECKMATE && result != TB_RESULT_STALEMATE) {
    bool all = true;
    for (int i = 0; i < list->size && all; i++) {
      all = false;
      for (const unsigned* r = root_results; *r != TB_RESULT_FAILED; r++) {
        if (!move_matches(list->move[i], *r)) continue;
        result_parts(*r, &wdl[i], &dtz[i]);
        all = true;
        break;
      }
    }
    if (all) return true;
  }
  if (board->castling != 0 || board->total_count > largest_held) return false;
  // Without the distance tables: the result after each move.
  Board root_scratch; // a root move made, for the result-only ranking
  for (int i = 0; i < list->size; i++) {
    root_scratch = *board;
    UndoRecord undo;
    board_make_move(&root_scratch, list->move[i], &undo);
    int child = syzygy_probe_wdl(&root_scratch);
    if (child == SYZYGY_FAILED) return false;
    wdl[i] = -child;
    dtz[i] = 0;
  }
  return true;
#else
  (void)board;
  (void)list;
  (void)wdl;
  (void)dtz;
  return false;
#endif
}
