// String table lookup, printf-style formatting and %1/%2 replacement.
#include <gtest/gtest.h>

#include <string>

#include "platform/Strings.h"

namespace {

TEST(FormatText, ReplacesPlaceholdersOnce) {
  struct Case {
    const char* text;
    const char* a1;
    const char* a2;
    const char* expected;
  } cases[] = {
      {"Failed to load image '%1'.", "a.bmp", "", "Failed to load image 'a.bmp'."},
      {"Width between 1 and %1\nHeight between 1 and %2.", "1024", "768",
       "Width between 1 and 1024\nHeight between 1 and 768."},
      {"%2 before %1, %1 again", "one", "two", "two before one, one again"},
      {"%1", "%2 stays", "never", "%2 stays"},  // inserted text is not scanned again
      {"50% and %3 and %", "x", "y", "50% and %3 and %"},
      {"%%1", "x", "", "%x"},
      {"no placeholders", "x", "y", "no placeholders"},
      {"%2", "x", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatText(c.text, c.a1, c.a2), c.expected);
  }
}

TEST(Format, PrintfFormsOfAnyLength) {
  EXPECT_EQ(Format("%s: %d,%d", "Pos", 0, 0), "Pos: 0,0");
  EXPECT_EQ(Format("%s (%03d)", "Edit Palette Entry", 5), "Edit Palette Entry (005)");
  EXPECT_EQ(Format("%lu KB", 123456UL), "123456 KB");
  const std::string longText(5000, 'q');
  EXPECT_EQ(Format("<%s>", longText.c_str()), "<" + longText + ">");
  EXPECT_EQ(Format("%s", ""), "");
}

TEST(StringTable, LooksUpRegisteredTable) {
  static constexpr StringTableEntry table[] = {{5, "five"}, {10, ""}, {10400, "Failed to load image '%1'."}};
  const auto previous = RegisterStringTable(table);
  EXPECT_EQ(LoadString(5), "five");
  EXPECT_TRUE(HasString(10));
  EXPECT_EQ(LoadString(10), "");
  for (int missing : {0, 4, 6, 11, 10401, -1}) {
    SCOPED_TRACE(missing);
    EXPECT_FALSE(HasString(missing));
    EXPECT_EQ(LoadString(missing), "");
  }
  EXPECT_EQ(FormatString(10400, "x.gif"), "Failed to load image 'x.gif'.");
  EXPECT_EQ(FormatString(10401, "x.gif"), "");
  RegisterStringTable(previous);
}

}  // namespace
