/*
 * Checks RecordsMissingFrom against a table of cases: duplicates spent one at a time, empty text
 * on either side, last lines without their LF, and missing lines returned in the newer text's
 * order.
 */
#include "quillavera_crash_reporter/bi_record_lines.h"

#include "gtest/gtest.h"

namespace {

TEST(RecordsMissingFromTest, LinesAreCountedNotMerged) {
  const struct {
    const char* held;
    const char* newer;
    const char* missing;
  } cases[] = {
      {"a\nb\n", "b\nc\n", "c\n"},
      {"a\n", "a\na\n", "a\n"},          // the same record twice
      {"a\nb\n", "a\nb\n", ""},
      {"", "x\ny\n", "x\ny\n"},
      {"a\n", "", ""},
      {"a", "a\nb", "b"},                 // last lines without their LF
      {"b\na\n", "c\na\nb\nd\n", "c\nd\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.missing, RecordsMissingFrom(c.held, c.newer))
        << c.held << "|" << c.newer;
  }
}

}  // namespace
