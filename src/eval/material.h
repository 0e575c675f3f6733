// The material table: everything the evaluation concludes from piece counts.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/cache.h"
#include "eval/weights.h"

// Endgame recognizer ids. White's material is named first; the lone king is
// implied. Each id needs exactly the named men, pawns included.
enum {
  RECOG_NONE = 0,
  RECOG_KK,
  RECOG_KBK,
  RECOG_KKB,
  RECOG_KNK,
  RECOG_KKN,
  RECOG_KPK,
  RECOG_KKP,
  RECOG_KQKQ,
  RECOG_KQKP,
  RECOG_KPKQ,
  RECOG_KRKR,
  RECOG_KRKP,
  RECOG_KPKR,
  RECOG_KBKB,
  RECOG_KBKP,
  RECOG_KPKB,
  RECOG_KBPK,
  RECOG_KKBP,
  RECOG_KNKN,
  RECOG_KNKP,
  RECOG_KPKN,
  RECOG_KNPK,
  RECOG_KKNP,
  RECOG_KRPKR,
  RECOG_KRKRP,
  RECOG_KBPKB,
  RECOG_KBKBP,
  RECOG_COUNT
};

// MaterialInfo::info_flags
enum {
  MATERIAL_RECOG_DRAW = 1,       // the search's draw recognizer may apply
  MATERIAL_OPPOSITE_BISHOPS = 2, // one bishop each, nothing else, pawn counts within 2
};

// MaterialInfo::side_flags, per colour S (O is the other colour)
enum {
  SIDE_PAWNS_BISHOP = 1,     // S has pawns, at most bishops, no N/R/Q
  SIDE_PAWNS_BISHOP_OPP = 2, // as above with at most one bishop, and O has pieces
  SIDE_KNIGHT_PAWN = 4,      // S has exactly N + P, and O has pieces
  SIDE_KING_SAFETY = 8,      // O has a queen and at least one more piece: S's king is scored
};

struct MaterialInfo {
  uint32_t key_check;    // high half of the material key; 0 in an empty entry
  uint8_t recognizer;    // RECOG_*
  uint8_t info_flags;    // MATERIAL_*
  uint8_t side_flags[2]; // SIDE_*, by colour
  uint8_t scale[2];      // sixteenths kept of a score in that colour's favour, 0..16
  int16_t phase;         // 0 all pieces .. 256 none
  int16_t opening_score; // white's view, weighted
  int16_t endgame_score;
  int32_t piece_value_sum[2]; // 325 per minor, 500 per rook, 1000 per queen
};

struct MaterialTable {
  MaterialInfo* entries;
  int size;
  int mask;
};

enum { MATERIAL_TABLE_SIZE = 256 };

const char* material_recognizer_name(int id); // "KPK", ...; "none" for 0

void material_compute(const EvalParams* params, MaterialInfo* info, const Board* board);

inline void material_probe(const MaterialTable* table, const EvalParams* params, MaterialInfo* info,
                           const Board* board) {
  eval_cache_probe(table->entries, table->mask, board->material_key, info,
                   [params, board](MaterialInfo* out) { material_compute(params, out, board); });
}
