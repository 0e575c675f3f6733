// Text helpers, line reading, option readings and the stopwatch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/stopwatch.h"
#include "base/util.h"
#include "shell/option.h"
#include "test_engine.h"

namespace {

TEST(TextHelpers, CaseInsensitiveEqualityNeedsTheSameLength) {
  EXPECT_TRUE(text_equal_nocase("Hash", "HASH"));
  EXPECT_TRUE(text_equal_nocase("", ""));
  EXPECT_FALSE(text_equal_nocase("Hash", "Hash "));
  EXPECT_FALSE(text_equal_nocase("Hash ", "Hash"));
  EXPECT_FALSE(text_equal_nocase("Hash", "Hasp"));
  EXPECT_TRUE(text_equal("go", "go"));
  EXPECT_FALSE(text_equal("go", "Go"));
}

TEST(TextHelpers, AssignReplacesTheHeldCopy) {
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
  testing::internal::CaptureStdout();
  sink_line(&test_engine()->out, "%s", "");
  sink_line(&test_engine()->out, "info depth %d", 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\ninfo depth 3\n");
}

TEST(LineReader, DropsTheCarriageReturnOfALineEndAndSplitsLongLines) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Lines of exactly seven characters fill the buffer and are still whole.
  const char text[] = "isready \r\n\r\nabcdefghij\nabcdefg\nabcdefg\r\na\rb\r\nx\0yz\nlast\r";
  std::fwrite(text, 1, sizeof text - 1, file);
  std::rewind(file);
  const struct {
    const char* line;
    bool whole;
  } expected[] = {{"isready", false}, {" ", true},       {"", true},     {"abcdefg", false}, {"hij", true},
                  {"abcdefg", true},  {"abcdefg", true}, {"a\rb", true}, {"x", true},        {"last", true}};
  char buffer[8];
  for (const auto& e : expected) {
    bool whole = !e.whole;
    ASSERT_TRUE(my_file_read_line(file, buffer, sizeof(buffer), &whole));
    EXPECT_STREQ(buffer, e.line);
    EXPECT_EQ(whole, e.whole) << e.line;
  }
  EXPECT_FALSE(my_file_read_line(file, buffer, sizeof(buffer)));
  std::fclose(file);
}

class Options : public ::testing::Test {
 protected:
  void SetUp() override { option_load_defaults(test_engine()); }
  void TearDown() override { option_load_defaults(test_engine()); }
};

TEST_F(Options, FlagsReadTrueOnlyForTheirWords) {
  const struct {
    const char* text;
    bool flag;
  } cases[] = {{"true", true}, {"TRUE", true}, {"Yes", true}, {"1", true}, {"false", false},
               {"no", false},  {"0", false},   {"on", false}, {"", false}, {"true ", false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(option_store(test_engine(), "Ponder", c.text));
    EXPECT_EQ(option_flag(test_engine(), "Ponder"), c.flag) << '"' << c.text << '"';
  }
}

TEST_F(Options, IntegersReadTheLeadingNumber) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"64", 64}, {"  -3", -3}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"+7", 7}};
  for (const auto& c : cases) {
    ASSERT_TRUE(option_store(test_engine(), "Hash", c.text));
    EXPECT_EQ(option_int(test_engine(), "Hash"), c.value) << '"' << c.text << '"';
  }
}

TEST_F(Options, LookupIgnoresCaseAndFindsTheUnlistedRow) {
  EXPECT_STREQ(option_get(test_engine(), "futility margin (depth=3)"), "950");
  EXPECT_TRUE(option_store(test_engine(), "FUTILITY MARGIN (DEPTH=3)", "700"));
  EXPECT_EQ(option_int(test_engine(), "Futility Margin (Depth=3)"), 700);
  EXPECT_FALSE(option_store(test_engine(), "No Such Option", "1"));
  EXPECT_EQ(option_lookup("Hash "), nullptr);
}

TEST_F(Options, SetoptionSplitsNameAndValue) {
  char line1[] = "setoption name BookFile value /tmp/a b.bin ";
  option_setoption(test_engine(), line1);
  EXPECT_STREQ(option_get(test_engine(), "BookFile"), "/tmp/a b.bin ");
  char line2[] = "setoption value 3 name NullMove Reduction";
  option_setoption(test_engine(), line2);
  EXPECT_STREQ(option_get(test_engine(), "NullMove Reduction"), "3");
  char line3[] = "setoption name NullMove Reduction value";
  option_setoption(test_engine(), line3);
  EXPECT_STREQ(option_get(test_engine(), "NullMove Reduction"), "3");
  char line4[] = "setoption name Verification Search value Always";
  option_setoption(test_engine(), line4);
  EXPECT_STREQ(option_get(test_engine(), "Verification Search"), "Always");
  char line5[] = "setoption name Delta Margin value ";
  option_setoption(test_engine(), line5);
  EXPECT_STREQ(option_get(test_engine(), "Delta Margin"), "");
}

TEST_F(Options, AskingForAnUnknownNameIsFatal) {
  EXPECT_EXIT(option_get(test_engine(), "Hash Size"), ::testing::ExitedWithCode(1),
              "^option_get\\(\\): unknown option \"Hash Size\"\n$");
  EXPECT_EXIT(option_int(test_engine(), "Nope"), ::testing::ExitedWithCode(1), "unknown option \"Nope\"");
}

TEST(StopwatchTest, LoadIsZeroAtTheStartAndNeverAboveOne) {
  Stopwatch watch;
  stopwatch_reset(&watch);
  EXPECT_EQ(stopwatch_real(&watch), 0.0);
  EXPECT_EQ(stopwatch_cpu_load(&watch), 0.0);
  stopwatch_start(&watch);
  volatile double sink = 0;
  for (int i = 0; i < 3000000; i++) sink = sink + i * 0.5;
  double load = stopwatch_cpu_load(&watch);
  EXPECT_GE(load, 0.0);
  EXPECT_LE(load, 1.0);
  EXPECT_GE(stopwatch_real(&watch), 0.0);
}

} // namespace
