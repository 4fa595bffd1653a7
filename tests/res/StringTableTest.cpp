// The string table against the library's own tables, and the ids other code looks texts up by.
#include <gtest/gtest.h>

#include "imaging/Imaging.h"
#include "platform/Strings.h"
#include "res/DocStrings.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"

using namespace res;

namespace {

class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override { InitResources(); }
};

TEST_F(StringTableTest, FormatNamesMatchTheLibrarysTable) {
  for (int id = 0; id <= imaging::kFormatLast; ++id) {
    SCOPED_TRACE(id);
    const imaging::FormatInfo* f = imaging::FindFormat(id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadString(FormatNameId(id)), f->name);
  }
  EXPECT_EQ(FormatNameId(0), 10601);
  EXPECT_EQ(FormatNameId(42), 10643);
  for (int other : {-1, imaging::kFormatLast + 1, 100}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(LoadString(FormatNameId(other)), "Unknown Graphic");
  }
}

TEST_F(StringTableTest, ErrorTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {-1, "Out of memory."},
      {-3, "File is corrupt."},
      {-13, "Bad image handle."},
      {-22, "Operation will not work on palette images."},
      {-100, "Operation will not work on this color depth."},
      {-4, ""},
      {0, ""},
      {5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ErrorTextId(c.code) ? LoadString(ErrorTextId(c.code)) : std::string(), c.text);
  }
  // Every message of the range belongs to exactly one code.
  int found = 0;
  for (int code = -200; code < 0; ++code) found += ErrorTextId(code) != 0;
  EXPECT_EQ(found, IDS_ERROR_LAST - IDS_ERROR_FIRST + 1);
}

TEST_F(StringTableTest, ListsHaveNoGaps) {
  struct Range {
    const char* what;
    int first, last;
  } ranges[] = {
      {"effects", IDS_EFFECT_FIRST, IDS_EFFECT_LAST},
      {"formats", IDS_FORMAT_FIRST, IDS_FORMAT_UNKNOWN},
      {"errors", IDS_ERROR_FIRST, IDS_ERROR_LAST},
      {"functions", IDS_FUNCTION_FIRST, IDS_FUNCTION_LAST},
      {"options", IDS_OPT_PATTERN, IDS_OPT_TRUE_COLOR_PROMOTION},
      {"profile sections and entries", IDS_SS_BACKGROUND, IDS_PAGE_FOOTER_DEFAULT},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.what);
    for (int id = r.first; id <= r.last; ++id) EXPECT_FALSE(LoadString(id).empty()) << id;
  }
  EXPECT_EQ(kEffectCount, 12);
  EXPECT_EQ(LoadString(IDS_EFFECT_LAST), "Random");
}

TEST_F(StringTableTest, ProfileNamesAndFormattedMessages) {
  EXPECT_EQ(LoadString(IDS_SECTION_GENERAL), "General");
  EXPECT_EQ(LoadString(IDS_SECTION_PAGE_SETUP), "Page Setup");
  EXPECT_EQ(LoadString(IDS_EDITOR_PREFIX) + "3", "Editor3");
  EXPECT_EQ(FormatString(IDS_FAILED_TO_LOAD_IMAGE, "/tmp/a b.gif"), "Failed to load image '/tmp/a b.gif'.");
  EXPECT_EQ(FormatString(IDS_CAPTURE_SIZE_RANGE, "1920", "1080"),
            "Width must be a value between 1 and 1920\nHeight must be a value between 1 and 1080.");
  EXPECT_EQ(Format("%s: %03d RGB %03d:%03d:%03d", LoadString(IDS_INDEX).c_str(), 5, 1, 2, 3),
            "Index: 005 RGB 001:002:003");
}

TEST_F(StringTableTest, DocumentStrings) {
  struct Case {
    int id;
    DocStringIndex index;
    const char* expected;
  } cases[] = {
      {IDR_ALBUMTYPE, kDocWindowTitle, ""},
      {IDR_ALBUMTYPE, kDocFileNewName, "Album"},
      {IDR_ALBUMTYPE, kDocFilterName, "Album Files (*.alb)"},
      {IDR_ALBUMTYPE, kDocFilterExt, ".alb"},
      {IDR_GRAPHICTYPE, kDocFilterName, "Graphic Files (*.*)"},
      {IDR_GRAPHICTYPE, kDocFilterExt, ".bmp"},
      {IDR_PALETTETYPE, kDocRegFileTypeId, "Tessaran.Palette"},
      {IDR_PALETTETYPE, kDocRegFileTypeName, "Vorlane Tessaran Palette"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(DocStringPart(c.id, c.index), c.expected);
  }
  EXPECT_EQ(DocStringPart("\nOnly", kDocFilterExt), "");
  EXPECT_EQ(DocStringPart("", kDocWindowTitle), "");
}

}  // namespace
