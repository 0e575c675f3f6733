// The board-to-prober adapter against the reference values of the shared
// tables, and the file check against cut, damaged and foreign files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board_setup.h"
#include "syzygy/syzygy.h"
#include "syzygy_tables.h"

namespace {

// Gives back an empty vector when the file cannot be opened, so a caller has to check the size
// itself before indexing into the bytes.
std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns void because gtest's ASSERT macros need that; a failed one ends this helper and records
// the failure, while the calling test runs on. The 35 files of each kind are 5 tables of one man
// against the bare king, 15 of two men against it and 15 of one man against one.
void load_shared_tables() {
  SyzygyLoad load;
  syzygy_load(syzygy_test_tables().c_str(), &load, nullptr, nullptr);
  ASSERT_EQ(load.wdl_files, 35);
  ASSERT_EQ(load.dtz_files, 35);
  ASSERT_EQ(load.largest, 4);
  ASSERT_EQ(load.rejected, 0);
}

// "FEN ; table NAME ; wdl W ; dtz D", every value from the side to move.
TEST(Syzygy, AdapterAgreesWithEveryReferenceValue) {
  // Must stand in the test body itself, since the skip inside the macro works by returning from
  // the enclosing function. It comes before the load so that a build or machine without tables
  // skips instead of failing on the file counts.
  SYZYGY_TEST_NEEDS_TABLES();
  load_shared_tables();
  std::ifstream in(syzygy_test_dir() + "/reference.epd");
  ASSERT_TRUE(in.good());
  std::string line;
  int positions = 0, en_passant = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    size_t fen_end = line.find(" ; ");
    ASSERT_NE(fen_end, std::string::npos) << line;
    std::string fen = line.substr(0, fen_end);
    int wdl = 0, dtz = 0;
    // Both numbers must convert, so a line with a missing or garbled value stops the test instead
    // of being compared with the zeros set above.
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("; wdl "), "; wdl %d ; dtz %d", &wdl, &dtz), 2) << line;
    auto board = board_from(fen);
    // An ep_square of 0 means that no en passant capture is on offer.
    if (board->ep_square != 0) en_passant++;
    EXPECT_EQ(syzygy_probe_wdl(board.get()), wdl) << line;
    // Starts from the failure value, so a probe that reports success without storing a result does
    // not pass for a real one.
    int probed_wdl = SYZYGY_FAILED, probed_dtz = 0;
    ASSERT_TRUE(syzygy_probe_dtz(board.get(), &probed_wdl, &probed_dtz)) << line;
    EXPECT_EQ(probed_wdl, wdl) << line;
    EXPECT_EQ(probed_dtz, dtz) << line;
    positions++;
  }
  // The exact count catches a reference file that was cut short; without it a loop that read few
  // lines or none would pass. The en passant minimum likewise keeps that special case covered.
  EXPECT_EQ(positions, 737);
  EXPECT_GE(en_passant, 40);
}

TEST(Syzygy, CastlingRightsAreNeverProbed) {
  SYZYGY_TEST_NEEDS_TABLES();
  load_shared_tables();
  auto board = board_from("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
  EXPECT_EQ(syzygy_probe_wdl(board.get()), SYZYGY_FAILED);
  // The same men on the same squares, without the right to castle. The win here shows that the
  // table is loaded and that the right alone made the first probe fail.
  board = board_from("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  EXPECT_EQ(syzygy_probe_wdl(board.get()), SYZYGY_WIN);
}

// Every root move's result and distance agree with a probe of the position it leads to.
TEST(Syzygy, RootMovesAgreeWithTheirPositions) {
  SYZYGY_TEST_NEEDS_TABLES();
  load_shared_tables();
  for (const char* fen :
       {"8/8/8/4k3/8/8/2P5/4K3 w - - 0 1", "8/8/8/4k3/8/3q4/8/KR6 w - - 0 1", "8/8/8/8/2k5/8/3p4/3K4 w - - 0 1"}) {
    auto board = board_from(fen);
    MoveList list;
    gen_legal_moves(&list, board.get());
    // Filled in step with the move list: wdl[i] and dtz[i] belong to list.move[i].
    int wdl[MOVE_LIST_CAPACITY], dtz[MOVE_LIST_CAPACITY];
    ASSERT_TRUE(syzygy_probe_root(board.get(), &list, wdl, dtz)) << fen;
    for (int i = 0; i < list.size; i++) {
      // Each move is made on a fresh copy, so the root position stays as it was and nothing has to
      // be taken back.
      Board child = *board;
      UndoRecord undo;
      board_make_move(&child, list.move[i], &undo);
      int child_wdl = syzygy_probe_wdl(&child);
      // In the third position the king can take the pawn on d2, which leaves bare kings.
      if (child_wdl == SYZYGY_FAILED) continue; // two kings: no table
      // The child is scored for the opponent, who is then to move, hence the changed sign: a child
      // lost for the opponent is a win for the root move.
      EXPECT_EQ(wdl[i], -child_wdl) << fen << " move " << i;
      // Only the sign is compared: a winning move must have a positive distance, a drawn or losing
      // one must not.
      EXPECT_EQ(dtz[i] > 0, wdl[i] > 0) << fen << " move " << i;
    }
  }
}

struct FileFault {
  const char* what;
  // Also the expected value of load.limited, and so decides whether the KRvK table may still
  // answer.
  bool damaged; // passes the prober's own checks
  std::string (*make)(const std::vector<unsigned char>& real);
};

std::string bytes_text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Each maker gets the bytes of the real file and returns a changed copy, so the faults do not add
// up. The lengths matter: 272 less 64 is 208, which like 272 leaves 16 when divided by 64, and so
// does the 80 of the text, while 150 leaves 22.
const FileFault file_faults[] = {
    {"empty", false, [](const std::vector<unsigned char>&) { return std::string(); }},
    {"text", false, [](const std::vector<unsigned char>&) { return std::string(80, 'x'); }},
    {"cut by 64 bytes", true,
     [](const std::vector<unsigned char>& real) { return bytes_text(real).substr(0, real.size() - 64); }},
    {"cut anywhere", false, [](const std::vector<unsigned char>& real) { return bytes_text(real).substr(0, 150); }},
    {"header overwritten", true,
     [](const std::vector<unsigned char>& real) {
       std::string text = bytes_text(real);
       // The first four bytes stay, so the file still begins like a real one. Byte 4, for example,
       // becomes 0xA5 ^ 4 = 0xA1.
       for (size_t i = 4; i < 40 && i < text.size(); i++) text[i] = static_cast<char>(0xA5 ^ i);
       return text;
     }},
    {"one half of a table of unequal sides", true,
     [](const std::vector<unsigned char>& real) {
       std::string text = bytes_text(real);
       text[4] = static_cast<char>(text[4] & ~1);
       return text;
     }},
    {"a man the table does not have", true,
     [](const std::vector<unsigned char>& real) {
       std::string text = bytes_text(real);
       text[6] = static_cast<char>(0x5d);
       return text;
     }},
    {"distance file under a result file's name", false,
     [](const std::vector<unsigned char>&) {
       // Cut to 272 bytes, the size of the real result file, so the length cannot give it away.
       return bytes_text(read_bytes(syzygy_test_tables() + "/KQvK.rtbz")).substr(0, 272);
     }},
};

// A damaged KQvK beside the good tables: said, left out, and nothing that
// could reach it probed; the other tables still answer.
TEST(Syzygy, DamagedFilesAreLeftOutAndSaid) {
  SYZYGY_TEST_NEEDS_TABLES();
  std::vector<unsigned char> real = read_bytes(syzygy_test_tables() + "/KQvK.rtbw");
  ASSERT_EQ(real.size(), 272u);
  std::string folder = testing::TempDir() + "syzygy_damaged";
  // Files of an earlier run may still lie here; a failed removal just means there were none.
  std::remove((folder + "/KQvK.rtbw").c_str());
  std::remove((folder + "/KRvK.rtbw").c_str());
  std::filesystem::create_directories(folder);
  {
    // The inner block closes the stream, so the bytes are on disk before the load reads them.
    std::ofstream out(folder + "/KRvK.rtbw", std::ios::binary);
    std::vector<unsigned char> good = read_bytes(syzygy_test_tables() + "/KRvK.rtbw");
    out.write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
  }
  // Static, so the reporting lambda can reach it without a capture. It therefore has to be cleared
  // before each load.
  static std::vector<std::string> reports;
  for (const FileFault& fault : file_faults) {
    {
      std::ofstream out(folder + "/KQvK.rtbw", std::ios::binary);
      std::string bytes = fault.make(real);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    reports.clear();
    SyzygyLoad load;
    syzygy_load(
        folder.c_str(), &load,
        [](void*, const char* what, const char* why) { reports.push_back(std::string(what) + " " + why); }, nullptr);
    EXPECT_EQ(load.rejected, 1) << fault.what;
    EXPECT_EQ(load.wdl_files, 1) << fault.what;
    ASSERT_EQ(reports.size(), 1u) << fault.what;
    EXPECT_NE(reports[0].find("KQvK.rtbw"), std::string::npos) << reports[0];
    auto queen = board_from("8/8/8/4k3/8/8/8/KQ6 w - - 0 1");
    EXPECT_EQ(syzygy_probe_wdl(queen.get()), SYZYGY_FAILED) << fault.what;
    // A file the prober would still read keeps every table of as many men out.
    auto rook = board_from("8/8/8/4k3/8/8/8/KR6 w - - 0 1");
    // KRvK has three men like KQvK, so it is shut out together with the damaged table when the
    // load is limited.
    EXPECT_EQ(syzygy_probe_wdl(rook.get()), load.limited ? SYZYGY_FAILED : SYZYGY_WIN) << fault.what;
    EXPECT_EQ(load.limited, fault.damaged) << fault.what;
  }
  SyzygyLoad load;
  syzygy_load("", &load, nullptr, nullptr);
  // Loaded tables outlive a test; a largest of 0 shows that none from this folder remain for the
  // next one.
  EXPECT_EQ(syzygy_largest(), 0);
}

TEST(Syzygy, MissingFoldersAreSaidAndSkipped) {
  SYZYGY_TEST_NEEDS_TABLES();
  static std::vector<std::string> reports;
  reports.clear();
  // The missing folder comes first, so the 35 files are found only if the load goes on past it.
  std::string path = std::string("/no/such/folder") + platform_path_list_separator() + syzygy_test_tables();
  SyzygyLoad load;
  syzygy_load(
      path.c_str(), &load,
      [](void*, const char* what, const char* why) { reports.push_back(std::string(what) + " " + why); }, nullptr);
  EXPECT_EQ(load.missing_folders, 1);
  EXPECT_EQ(load.wdl_files, 35);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "/no/such/folder is no folder");
  syzygy_load("", &load, nullptr, nullptr);
}

} // namespace
