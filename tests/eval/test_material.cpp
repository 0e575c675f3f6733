// The material table: signatures, flags, scales, phase, scores and the probe.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "eval/material.h"
#include "test_eval_helpers.h"

namespace {

// Checks how material counts turn into a MaterialInfo, and how the table that caches those results
// behaves. Most tests call this helper, which runs material_compute directly on a FEN and so
// bypasses the table; only the probe test goes through material_probe. Parameters come from the
// shared test_eval(), so expected scores depend on the options in force. Tests that change options
// must store them, call eval_test_reinit() and then compute, and their fixture restores the
// defaults afterwards. Scores are from White's point of view, whichever side is to move.
MaterialInfo material_of(const char* fen) {
  MaterialInfo info;
  material_compute(test_eval()->params, &info, eval_test_board(fen));
  return info;
}

// Lies far outside the values a field can take. Only info_flags and phase are tested against it
// before comparing; in another column it would be compared literally and fail.
enum { ANY = -99999 };

// The rows fill this by position, and every field after fen is an int, so reordering the fields
// would still compile while shifting the expectations.
struct MaterialCase {
  const char* fen;
  int recognizer, info_flags, white_flags, black_flags, white_scale, black_scale, phase, opening, endgame;
};

// The scores can be worked out by hand: pawn 100, minor 325, rook 500, queen 1000, plus 40 for the
// side with more pieces and 50 for a bishop pair. Two bishops against a knight give 650 - 325 + 40
// + 50 = 415. A rook against two knights gives 500 - 650 - 40 = -190, while rook against bishop is
// a plain 175 because the piece counts are equal. Pawns do not count as pieces for the 40, so a
// lone pawn scores just 100.
const MaterialCase material_cases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", RECOG_NONE, 0, 8, 8, 16, 16, 0, 0, 0},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", RECOG_KK, 1, 0, 0, 2, 2, 256, 0, 0},
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", RECOG_KPK, 1, 1, 0, 16, 2, 256, 100, 100},
    {"4k3/8/8/8/8/8/8/2B1KN2 w - - 0 1", RECOG_NONE, 0, 0, 0, 16, 2, 235, 690, 690},
    {"4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", RECOG_NONE, 0, 0, 0, 0, 2, ANY, 690, 690},
    {"4k3/4p3/8/8/8/8/8/1N2K1N1 w - - 0 1", RECOG_NONE, ANY, 0, 3, 1, 8, ANY, 590, 590},
    {"4k3/8/8/8/8/8/8/R3K2b w - - 0 1", RECOG_NONE, ANY, 0, 0, 2, 0, ANY, 175, 175},
    {"1n2k1n1/8/8/8/8/8/8/R3K3 w - - 0 1", RECOG_NONE, ANY, 0, 0, 2, 0, ANY, -190, -190},
    {"4k1n1/8/8/8/8/8/8/2B1KB2 w - - 0 1", RECOG_NONE, ANY, 0, 0, 8, 0, ANY, 415, 415},
    {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", RECOG_KQKQ, 0, 0, 0, 0, 0, ANY, 0, 0},
    {"3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", RECOG_KRKR, 0, 0, 0, 0, 0, ANY, 0, 0},
    {"4k3/4p3/3b4/8/8/8/4P3/2B1K3 w - - 0 1", RECOG_NONE, 2, 3, 3, 4, 4, ANY, 0, 0},
    {"4kb2/8/8/8/8/8/4P3/4KN2 w - - 0 1", RECOG_NONE, 0, 4, 0, 4, 0, ANY, 100, 100},
    // Two pawns keep a full scale against a lone minor.
    {"4k3/pp6/8/8/8/8/8/4KB2 w - - 0 1", RECOG_NONE, 0, 0, 3, 0, 16, ANY, 165, 165},
    // A queen and a second piece switch on the king-safety bit of the side facing them.
    {"4k3/8/8/8/8/8/8/3QK2R w - - 0 1", RECOG_NONE, 0, 0, 8, 16, 2, ANY, 1540, 1540},
    {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", RECOG_NONE, 0, 0, 0, 16, 2, ANY, 1040, 1040},
    // Two bishops: pair bonus for each side.
    {"2b1kb2/8/8/8/8/8/8/2B1KB2 w - - 0 1", RECOG_NONE, 0, 0, 0, 2, 2, ANY, 0, 0},
};

TEST(MaterialCompute, FieldsOfTheEdgeCases) {
  for (const MaterialCase& c : material_cases) {
    // All rows share the same assertions, so the trace with the FEN is what tells which row
    // failed.
    SCOPED_TRACE(c.fen);
    const MaterialInfo info = material_of(c.fen);
    EXPECT_EQ(info.recognizer, c.recognizer);
    if (c.info_flags != ANY) {
      EXPECT_EQ(info.info_flags, c.info_flags);
    }
    EXPECT_EQ(info.side_flags[WHITE], c.white_flags);
    EXPECT_EQ(info.side_flags[BLACK], c.black_flags);
    EXPECT_EQ(info.scale[WHITE], c.white_scale);
    EXPECT_EQ(info.scale[BLACK], c.black_scale);
    if (c.phase != ANY) {
      EXPECT_EQ(info.phase, c.phase);
    }
    EXPECT_EQ(info.opening_score, c.opening);
    EXPECT_EQ(info.endgame_score, c.endgame);
  }
}

// The sum covers knights, bishops, rooks and queen but not pawns: 650 + 650 + 1000 + 1000 = 3300.
// Phase runs from 0 with all pieces present to 256 with none, and the 12 in the expected value is
// half the divisor, which rounds to nearest: 4108 / 24 gives 171 where plain 4096 / 24 would give
// 170.
TEST(MaterialCompute, PieceValueSumsAndPhaseOfTheStart) {
  const MaterialInfo info = material_of(START_FEN);
  EXPECT_EQ(info.piece_value_sum[WHITE], 2 * 325 + 2 * 325 + 2 * 500 + 1000);
  EXPECT_EQ(info.piece_value_sum[BLACK], 3300);
  EXPECT_EQ(info.phase, 0);
  // Rooks and queens gone: the eight minors leave 16 units of the 24.
  EXPECT_EQ(material_of("1nb1kbn1/pppppppp/8/8/8/8/PPPPPPPP/1NB1KBN1 w - - 0 1").phase, (16 * 256 + 12) / 24);
}

struct RecognizerCase {
  const char* fen;
  int id;
};

// An id also fixes which colour holds which men: bishop against pawn is RECOG_KBKP when the bishop
// is White's and RECOG_KPKB when it is Black's. Both orientations are listed so that a mix-up of
// the colours shows.
const RecognizerCase recognizer_cases[] = {
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", RECOG_KK},
    {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", RECOG_KBK},
    {"4kb2/8/8/8/8/8/8/4K3 w - - 0 1", RECOG_KKB},
    {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", RECOG_KNK},
    {"4kn2/8/8/8/8/8/8/4K3 w - - 0 1", RECOG_KKN},
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", RECOG_KPK},
    {"4k3/4p3/8/8/8/8/8/4K3 w - - 0 1", RECOG_KKP},
    {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", RECOG_KQKQ},
    {"4k3/4p3/8/8/8/8/8/3QK3 w - - 0 1", RECOG_KQKP},
    {"3qk3/8/8/8/8/8/4P3/4K3 w - - 0 1", RECOG_KPKQ},
    {"3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", RECOG_KRKR},
    {"4k3/4p3/8/8/8/8/8/3RK3 w - - 0 1", RECOG_KRKP},
    {"3rk3/8/8/8/8/8/4P3/4K3 w - - 0 1", RECOG_KPKR},
    {"3bk3/8/8/8/8/8/8/3BK3 w - - 0 1", RECOG_KBKB},
    {"4k3/4p3/8/8/8/8/8/3BK3 w - - 0 1", RECOG_KBKP},
    {"3bk3/8/8/8/8/8/4P3/4K3 w - - 0 1", RECOG_KPKB},
    {"4k3/8/8/8/8/8/4P3/3BK3 w - - 0 1", RECOG_KBPK},
    {"3bk3/4p3/8/8/8/8/8/4K3 w - - 0 1", RECOG_KKBP},
    {"3nk3/8/8/8/8/8/8/3NK3 w - - 0 1", RECOG_KNKN},
    {"4k3/4p3/8/8/8/8/8/3NK3 w - - 0 1", RECOG_KNKP},
    {"3nk3/8/8/8/8/8/4P3/4K3 w - - 0 1", RECOG_KPKN},
    {"4k3/8/8/8/8/8/4P3/3NK3 w - - 0 1", RECOG_KNPK},
    {"3nk3/4p3/8/8/8/8/8/4K3 w - - 0 1", RECOG_KKNP},
    {"3rk3/8/8/8/8/8/4P3/3RK3 w - - 0 1", RECOG_KRPKR},
    {"3rk3/4p3/8/8/8/8/8/3RK3 w - - 0 1", RECOG_KRKRP},
    {"3bk3/8/8/8/8/8/4P3/3BK3 w - - 0 1", RECOG_KBPKB},
    {"3bk3/4p3/8/8/8/8/8/3BK3 w - - 0 1", RECOG_KBKBP},
    // Exactly the listed material, pawns included.
    {"3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", RECOG_NONE},
    {"4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1", RECOG_NONE},
    {"4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", RECOG_NONE},
    {"4k3/8/8/8/8/8/8/2NBK3 w - - 0 1", RECOG_NONE},
    {"3nk3/4p3/8/8/8/8/4P3/3NK3 w - - 0 1", RECOG_NONE},
};

TEST(MaterialCompute, RecognizerIdNeedsExactlyTheListedMaterial) {
  for (const RecognizerCase& c : recognizer_cases) {
    SCOPED_TRACE(c.fen);
    // The name is streamed only when the check fails, so that the message says which ending was
    // taken for the expected one.
    EXPECT_EQ(material_of(c.fen).recognizer, c.id) << material_recognizer_name(material_of(c.fen).recognizer);
  }
}

// The flag is separate from the recognizer id: knight against knight has an id of its own, yet its
// flag is 0.
TEST(MaterialCompute, DrawRecognizerFlag) {
  const struct {
    const char* fen;
    int flag;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", 1},   // one minor
      {"3bk3/8/8/8/8/8/8/3BK3 w - - 0 1", 1},  // KBKB
      {"3nk3/8/8/8/8/8/8/3NK3 w - - 0 1", 0},  // KNKN: two minors
      {"4k3/8/8/8/8/8/4P3/3BK3 w - - 0 1", 1}, // KBPK
      {"4k3/8/8/8/8/8/4P3/3NK3 w - - 0 1", 0}, // KNPK
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 0},   // KQK
      {"4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", 0}, // two minors
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(material_of(c.fen).info_flags & MATERIAL_RECOG_DRAW, c.flag);
  }
}

// The flag is derived from counts, not squares: the bishops on c1 and f8 both stand on dark
// squares and it is still set. Four pawns against two is the widest gap accepted here, three
// against none is too wide, and an extra knight rules it out even with equal pawns.
TEST(MaterialCompute, OppositeBishopCandidateNeedsPawnCountsWithinTwo) {
  EXPECT_EQ(material_of("4kb2/pppp4/8/8/8/8/PP6/2B1K3 w - - 0 1").info_flags & MATERIAL_OPPOSITE_BISHOPS, 2);
  EXPECT_EQ(material_of("4kb2/ppp5/8/8/8/8/8/2B1K3 w - - 0 1").info_flags & MATERIAL_OPPOSITE_BISHOPS, 0);
  EXPECT_EQ(material_of("3nkb2/pp6/8/8/8/8/PP6/2B1K3 w - - 0 1").info_flags & MATERIAL_OPPOSITE_BISHOPS, 0);
}

// A material configuration built from counts: kings on e1 and e8, pawns on
// ranks 3 and 6, pieces on ranks 1/2 and 7/8.
std::string config_fen(int wp, int bp, int wn, int bn, int wr, int br) {
  auto rank_of = [](int pawns) {
    std::string row;
    // Empty squares are written as single 1s rather than one larger digit, so a row's length
    // equals its number of squares. The padding below relies on that.
    for (int i = 0; i < 8; i++) row += i < pawns ? "P" : "1";
    return row;
  };
  std::string fen;
  std::string black_pieces = std::string(bn, 'n') + std::string(br, 'r');
  std::string white_pieces = std::string(wn, 'N') + std::string(wr, 'R');
  auto pad = [](std::string row) {
    while (row.size() < 8) row += "1";
    return row;
  };
  std::string black_pawns = rank_of(bp);
  for (char& ch : black_pawns) ch = ch == 'P' ? 'p' : ch;
  fen = "4k3/" + pad(black_pieces) + "/" + black_pawns + "/8/8/" + rank_of(wp) + "/" + pad(white_pieces) +
        "/4K3 w - - 0 1";
  return fen;
}

TEST(MaterialProbe, HitsReturnTheEntryAndAMissReplacesIt) {
  eval_test_restore_defaults();
  // Find two configurations that share an entry.
  std::vector<std::string> fens;
  // This yields 9 * 9 * 3 * 3 = 729 configurations for an index of 256 values, so some of them
  // must share an index.
  for (int wp = 0; wp <= 8; wp++)
    for (int bp = 0; bp <= 8; bp++)
      for (int n = 0; n <= 2; n++)
        for (int r = 0; r <= 2; r++) fens.push_back(config_fen(wp, bp, n, 2 - n, r, 2 - r));
  std::string a, b;
  uint64_t key_a = 0, key_b = 0;
  for (size_t i = 0; i < fens.size() && a.empty(); i++) {
    const uint64_t ki = eval_test_board(fens[i].c_str())->material_key;
    for (size_t j = i + 1; j < fens.size(); j++) {
      const uint64_t kj = eval_test_board(fens[j].c_str())->material_key;
      // The low eight bits pick the entry and the upper 32 are the stored check. The same index
      // with a different check is what makes the second probe a miss on an occupied entry.
      if ((ki & 255) == (kj & 255) && (ki >> 32) != (kj >> 32)) {
        a = fens[i];
        b = fens[j];
        key_a = ki;
        key_b = kj;
        break;
      }
    }
  }
  // Stops the test here if no pair was found, since the keys would still be 0 and the boards empty
  // strings.
  ASSERT_FALSE(a.empty());
  // Points into the live table, so it shows what each later probe leaves there and lets the test
  // alter the entry.
  MaterialInfo* entry = &test_eval()->materials.entries[key_a & 255];

  MaterialInfo info;
  material_probe(&test_eval()->materials, test_eval()->params, &info, eval_test_board(a.c_str()));
  EXPECT_EQ(entry->key_check, (uint32_t)(key_a >> 32));
  EXPECT_EQ(info.key_check, entry->key_check);

  // A hit returns the stored entry as it stands, without recomputing.
  entry->phase = 77;
  // The planted 77 can come back only if the probe copies the entry; a recomputation would
  // overwrite it.
  material_probe(&test_eval()->materials, test_eval()->params, &info, eval_test_board(a.c_str()));
  EXPECT_EQ(info.phase, 77);

  material_probe(&test_eval()->materials, test_eval()->params, &info, eval_test_board(b.c_str()));
  EXPECT_EQ(entry->key_check, (uint32_t)(key_b >> 32));
  MaterialInfo fresh;
  material_compute(test_eval()->params, &fresh, eval_test_board(b.c_str()));
  EXPECT_EQ(info.opening_score, fresh.opening_score);
  EXPECT_EQ(info.scale[WHITE], fresh.scale[WHITE]);

  // The first configuration is computed afresh.
  material_probe(&test_eval()->materials, test_eval()->params, &info, eval_test_board(a.c_str()));
  material_compute(test_eval()->params, &fresh, eval_test_board(a.c_str()));
  // The planted 77 went when the second configuration took over the entry, so the phase must again
  // match a direct computation.
  EXPECT_EQ(info.phase, fresh.phase);
  EXPECT_EQ(entry->key_check, (uint32_t)(key_a >> 32));
}

class MaterialOptions : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_prepare(); } // before any option is stored
  // The options and parameters are shared with the other tests, whose expected numbers assume the
  // defaults.
  void TearDown() override { eval_test_restore_defaults(); }
};

TEST_F(MaterialOptions, WeightScalesAndTruncatesTowardZero) {
  option_store(test_engine(), "Material", "50");
  // A stored option reaches the parameters through this call, so it has to stand between
  // option_store and the computation. A weight of 256 stands for 100 percent, hence 128 for 50.
  eval_test_reinit();
  EXPECT_EQ(test_eval()->params->material_weight, 128);
  const MaterialInfo up = material_of("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  EXPECT_EQ(up.opening_score, 50);
  EXPECT_EQ(up.endgame_score, 50);
  // Black a bishop up with more pieces: -(325 + 40) * 128 / 256 = -182.5.
  const MaterialInfo down = material_of("3bk3/8/8/8/8/8/8/4K3 w - - 0 1");
  // Rounding down, as an arithmetic right shift does, would give -183 and make Black's score
  // differ in size from White's in the mirrored position.
  EXPECT_EQ(down.opening_score, -182);
  EXPECT_EQ(down.endgame_score, -182);
}

TEST_F(MaterialOptions, ZeroWeightAndDoubleWeight) {
  const char* fen = "4k1n1/8/8/8/8/8/8/2B1KB2 w - - 0 1";
  option_store(test_engine(), "Material", "0");
  eval_test_reinit();
  EXPECT_EQ(material_of(fen).opening_score, 0);
  EXPECT_EQ(material_of(fen).endgame_score, 0);
  option_store(test_engine(), "Material", "200");
  eval_test_reinit();
  // Twice the default 415, so the weight covers the bonuses as well as the piece values.
  EXPECT_EQ(material_of(fen).opening_score, 830);
  EXPECT_EQ(material_of(fen).endgame_score, 830);
}

TEST_F(MaterialOptions, ExchangeBonusOption) {
  option_store(test_engine(), "Vorn Exchange Bonus", "0");
  eval_test_reinit();
  EXPECT_EQ(material_of("4k3/8/8/8/8/8/8/2B1KN2 w - - 0 1").opening_score, 650);
  option_store(test_engine(), "Vorn Exchange Bonus", "100");
  eval_test_reinit();
  // The bonus is paid once however large the lead in pieces: two extra minors give 650 + 100, not
  // 650 + 200. The one option drives both the opening and the endgame score.
  EXPECT_EQ(material_of("4k3/8/8/8/8/8/8/2B1KN2 w - - 0 1").endgame_score, 750);
}

TEST_F(MaterialOptions, OutOfRangeValuesAreHeldToTheRange) {
  option_store(test_engine(), "Material", "100000");
  option_store(test_engine(), "Vorn Exchange Bonus", "-7");
  eval_test_reinit();
  EXPECT_EQ(test_eval()->params->material_weight, eval_weight(400));
  EXPECT_EQ(test_eval()->params->exchange_opening, 0);
  // Nine queens and the rest at four times the weight do not wrap around.
  const MaterialInfo info = material_of("QQQQQQQQ/QRRBBNN1/8/8/8/8/8/k3K3 b - - 0 1");
  // The pieces alone come to 11300, and four times that is 45200, beyond the 32767 a signed 16-bit
  // number can hold. A score wrapped at that width would turn negative, so checking the sign is
  // enough.
  EXPECT_GT(info.opening_score, 0);
}

} // namespace
