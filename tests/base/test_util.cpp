// Text helpers, line reading, option readings and the stopwatch.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/stopwatch.h"
#include "base/util.h"
#include "search/sort.h"
#include "shell/option.h"

namespace {

// The unequal pair with a trailing blank is tried in both orders, so a comparison that stops at
// the end of either text fails one of them.
TEST(TextHelpers, CaseInsensitiveEqualityNeedsTheSameLength) {
  EXPECT_TRUE(text_equal_nocase("Hash", "HASH"));
  EXPECT_TRUE(text_equal_nocase("", ""));
  EXPECT_FALSE(text_equal_nocase("Hash", "Hash "));
  EXPECT_FALSE(text_equal_nocase("Hash ", "Hash"));
  EXPECT_FALSE(text_equal_nocase("Hash", "Hasp"));
  EXPECT_TRUE(text_equal("go", "go"));
  EXPECT_FALSE(text_equal("go", "Go"));
}

TEST(TextHelpers, SqueezeLeavesTheTokensOneBlankApart) {
  const struct {
    const char* text;
    const char* squeezed;
  } cases[] = {{"", ""},       {" \t\r\n", ""},
               {"go", "go"},   {"\t go  depth\t\t3 \v", "go depth 3"},
               {"a b", "a b"}, {"  position fen 8/8 w  -  moves  e2e4\f", "position fen 8/8 w - moves e2e4"}};
  // The squeeze works in place on the writable copy and shortens only the C string: the
  // std::string keeps its old size, so the result is compared through c_str() up to the new
  // terminator.
  for (const auto& c : cases) {
    std::string text = c.text;
    text_squeeze(&text[0]);
    EXPECT_STREQ(text.c_str(), c.squeezed) << '"' << c.text << '"';
  }
}

TEST(TextHelpers, AssignReplacesTheHeldCopy) {
  // The holder starts as null, so the first assignment has no earlier copy to replace, while the
  // second one does.
  char* holder = nullptr;
  text_assign(&holder, "first");
  EXPECT_STREQ(holder, "first");
  char source[] = "second";
  text_assign(&holder, source);
  source[0] = 'X'; // the holder owns a copy
  EXPECT_STREQ(holder, "second");
  mem_free(holder);
}

TEST(TextHelpers, SendLineWithAnEmptyTextWritesOneNewline) {
  // Both calls go into one capture, which shows that send_line adds the newline itself: the
  // formats carry none.
  testing::internal::CaptureStdout();
  send_line("%s", "");
  send_line("info depth %d", 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\ninfo depth 3\n");
}

TEST(LineReader, DropsTheCarriageReturnOfALineEndAndSplitsLongLines) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Lines of exactly seven characters fill the buffer and are still whole.
  const char text[] = "isready \r\n\r\nabcdefghij\nabcdefg\nabcdefg\r\na\rb\r\nx\0yz\nlast\r";
  // The length comes from sizeof, less the closing terminator, because the text holds a zero byte
  // in "x\0yz" where a string function would stop.
  std::fwrite(text, 1, sizeof text - 1, file);
  std::rewind(file);
  // The buffer of 8 takes seven characters and the terminator. "isready \r\n" gives "isready", not
  // whole, then " " as the rest of the line; "abcdefg\r\n" is whole at once, since its carriage
  // return needs no room. A carriage return inside a line stays, and the last line is whole
  // without a newline.
  const struct {
    const char* line;
    bool whole;
  } expected[] = {{"isready", false}, {" ", true},       {"", true},     {"abcdefg", false}, {"hij", true},
                  {"abcdefg", true},  {"abcdefg", true}, {"a\rb", true}, {"x", true},        {"last", true}};
  char buffer[8];
  for (const auto& e : expected) {
    // Starts as the opposite of what is expected, so a reader that leaves the flag unwritten
    // fails.
    bool whole = !e.whole;
    ASSERT_TRUE(my_file_read_line(file, buffer, sizeof(buffer), &whole));
    EXPECT_STREQ(buffer, e.line);
    EXPECT_EQ(whole, e.whole) << e.line;
  }
  EXPECT_FALSE(my_file_read_line(file, buffer, sizeof(buffer)));
  std::fclose(file);
}

// The option values are shared by the whole process. Loading the defaults on both sides of a test
// keeps stored values from reaching the next one, also after a failed assertion.
class Options : public ::testing::Test {
 protected:
  void SetUp() override { option_load_defaults(); }
  void TearDown() override { option_load_defaults(); }
};

TEST_F(Options, FlagsReadTrueOnlyForTheirWords) {
  const struct {
    const char* text;
    bool flag;
  } cases[] = {{"true", true}, {"TRUE", true}, {"Yes", true}, {"1", true}, {"false", false},
               {"no", false},  {"0", false},   {"on", false}, {"", false}, {"true ", false}};
  // Storing accepts any text; only the reading gives it a meaning. The whole word must match, so
  // "on" and "true " read as false.
  for (const auto& c : cases) {
    ASSERT_TRUE(option_store("Ponder", c.text));
    EXPECT_EQ(option_flag("Ponder"), c.flag) << '"' << c.text << '"';
  }
}

TEST_F(Options, IntegersReadTheLeadingNumber) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"64", 64},
               {"  -3", -3},
               {"12abc", 12},
               {"abc", 0},
               {"", 0},
               {"+7", 7},
               // Beyond the int range the nearest end, not a wrapped number.
               {"99999999999", INT_MAX},
               {"-99999999999", INT_MIN}};
  // "abc" is stored without complaint and reads as 0, since no digits lead it.
  for (const auto& c : cases) {
    ASSERT_TRUE(option_store("Hash", c.text));
    EXPECT_EQ(option_int("Hash"), c.value) << '"' << c.text << '"';
  }
}

TEST_F(Options, LookupIgnoresCaseAndFindsTheUnlistedRow) {
  // The row is read, stored and read again in three spellings; the 700 coming back shows that they
  // all reach the same row.
  EXPECT_STREQ(option_get("futility margin (depth=3)"), "950");
  EXPECT_TRUE(option_store("FUTILITY MARGIN (DEPTH=3)", "700"));
  EXPECT_EQ(option_int("Futility Margin (Depth=3)"), 700);
  // An unknown name is reported to the caller here, by false or null, and a trailing blank makes a
  // name unknown.
  EXPECT_FALSE(option_store("No Such Option", "1"));
  EXPECT_EQ(option_lookup("Hash "), nullptr);
}

TEST_F(Options, SetoptionSplitsNameAndValue) {
  const struct {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      // The value is the rest of the line without the white space around it.
      {"setoption name BookFile value /tmp/a b.bin ", "BookFile", "/tmp/a b.bin"},
      {"setoption\tname\tBookFile\tvalue\t/tmp/a  b.bin\t", "BookFile", "/tmp/a  b.bin"},
      {"setoption value 3 name NullMove Reduction", "NullMove Reduction", "3"}, // no name first: ignored
      {"setoption name Verification Search value Always", "Verification Search", "Always"},
      // Nothing after "value" is the empty value, whatever white space follows.
      {"setoption name Delta Margin value", "Delta Margin", ""},
      {"setoption name Delta Margin value \t ", "Delta Margin", ""},
  };
  for (const auto& c : cases) {
    // The old value "3" makes an empty value visible: after "setoption name Delta Margin value"
    // the option must hold "" and no longer "3".
    option_store(c.name, "3");
    std::string line = c.line;
    uci_setoption(&line[0]);
    EXPECT_STREQ(option_get(c.name), c.value) << c.line;
  }
}

// The engine says a combo value that is no choice is read as the default:
// the readers must take it so.
TEST_F(Options, ComboValueThatIsNoChoiceReadsAsTheDefault) {
  SearchParams by_default, odd;
  option_search_params(&by_default);
  for (const char* name : {"NullMove Pruning", "Verification Search"}) {
    ASSERT_TRUE(option_store(name, "Fail"));
    option_search_params(&odd);
    EXPECT_EQ(odd.null_enabled, by_default.null_enabled) << name;
    EXPECT_EQ(odd.null_fail_high_only, by_default.null_fail_high_only) << name;
    EXPECT_EQ(odd.verify_enabled, by_default.verify_enabled) << name;
    EXPECT_EQ(odd.verify_endgame_only, by_default.verify_endgame_only) << name;
    // Restores the first option before the second is tried, so each is judged with the other at
    // its default.
    option_load_defaults();
  }
}

TEST_F(Options, AskingForAnUnknownNameIsFatal) {
  // The statement runs in a child process, so its exit does not end the test program. The pattern
  // is anchored at both ends: nothing else may appear on stderr.
  EXPECT_EXIT(option_get("Hash Size"), ::testing::ExitedWithCode(1),
              "^option_get\\(\\): unknown option \"Hash Size\"\n$");
  EXPECT_EXIT(option_int("Nope"), ::testing::ExitedWithCode(1), "unknown option \"Nope\"");
}

TEST(StopwatchTest, LoadIsZeroAtTheStartAndNeverAboveOne) {
  Stopwatch watch;
  // Without a start both readings must be exactly zero; a load that came out as not-a-number would
  // fail the comparison.
  stopwatch_reset(&watch);
  EXPECT_EQ(stopwatch_real(&watch), 0.0);
  EXPECT_EQ(stopwatch_cpu_load(&watch), 0.0);
  stopwatch_start(&watch);
  // Volatile keeps the compiler from removing the loop, which is there to use processor time. How
  // much it uses varies, so only the bounds are checked.
  volatile double sink = 0;
  for (int i = 0; i < 3000000; i++) sink = sink + i * 0.5;
  double load = stopwatch_cpu_load(&watch);
  EXPECT_GE(load, 0.0);
  EXPECT_LE(load, 1.0);
  EXPECT_GE(stopwatch_real(&watch), 0.0);
}

} // namespace
