// The profile store: round trips through the file, wrong types read as the default, entry removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <QTemporaryDir>

#include "platform/Profile.h"

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("Tessaran.conf").toStdString();
    profile::SetFile(path_);
  }
  void TearDown() override { profile::SetFile(std::string()); }

  // Drops the in-memory store so the next read comes from the file.
  void Reopen() { profile::SetFile(path_); }

  QTemporaryDir dir_;
  std::string path_;
};

TEST_F(ProfileTest, ValuesSurviveTheFile) {
  struct Text {
    const char* section;
    const char* entry;
    const char* value;
  } texts[] = {
      {"FullScreen", "BackgroundColor", "255,251,240"},
      {"Editor", "Editor1", "bmp|C:\\PAINT\\PAINT.EXE|%f|1"},
      {"General", "Open Path", "/home/u/Bilder mit Ümlaut/"},
      {"Page Setup", "Header", "&f"},
      {"Page Setup", "Footer", ""},
      {"Album", "Note", "@Variant(not a variant); a=b "},
  };
  for (const Text& t : texts) EXPECT_TRUE(profile::WriteString(t.section, t.entry, t.value));
  EXPECT_TRUE(profile::WriteInt("General", "JPEG Quality", 75));
  EXPECT_TRUE(profile::WriteInt("General", "Open Filter", -3));
  ASSERT_TRUE(profile::Flush());
  Reopen();
  for (const Text& t : texts) {
    SCOPED_TRACE(t.entry);
    EXPECT_EQ(profile::GetString(t.section, t.entry, "default"), t.value);
  }
  EXPECT_EQ(profile::GetInt("General", "JPEG Quality", 90), 75);
  EXPECT_EQ(profile::GetInt("General", "Open Filter", 0), -3);
  EXPECT_EQ(profile::FilePath(), path_);
}

TEST_F(ProfileTest, MissingOrNonIntegerEntriesReadAsDefault) {
  {
    std::ofstream file(path_);
    file << "[Values]\n"
            "word=abc\n"
            "trailing=12abc\n"
            "empty=\n"
            "list=1,2\n"
            "huge=99999999999\n"
            "hex=0x10\n"
            "negative=-7\n"
            "padded=\" 42 \"\n"
            "colour=10 , 20 , 30\n";
  }
  Reopen();
  struct Case {
    const char* entry;
    int expected;
  } cases[] = {{"word", 5},  {"trailing", 5}, {"empty", 5},     {"list", 5},    {"huge", 5},
               {"hex", 5},   {"negative", -7}, {"padded", 42}, {"missing", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(profile::GetInt("Values", c.entry, 5), c.expected);
  }
  EXPECT_EQ(profile::GetString("Values", "missing", "dflt"), "dflt");
  // An unquoted text with commas, as a hand-edited file holds it, still reads as one text.
  EXPECT_EQ(profile::GetString("Values", "colour", ""), "10,20,30");
}

TEST_F(ProfileTest, EntriesAndRemoval) {
  profile::WriteString("Editor", "Editor1", "a|b|c|1");
  profile::WriteString("Editor", "Editor2", "d|e|f|0");
  profile::WriteInt("Other", "Editor3", 1);
  std::vector<std::string> names = profile::Entries("Editor");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Editor1", "Editor2"}));
  profile::RemoveEntry("Editor", "Editor1");
  profile::Flush();
  Reopen();
  EXPECT_FALSE(profile::HasEntry("Editor", "Editor1"));
  EXPECT_TRUE(profile::HasEntry("Editor", "Editor2"));
  EXPECT_TRUE(profile::HasEntry("Other", "Editor3"));
  EXPECT_EQ(profile::Entries("Nothing"), std::vector<std::string>{});
}

TEST(ProfileLocation, UserFileIsVorlaneTessaranIni) {
  profile::SetFile(std::string());
  const std::string path = profile::FilePath();
  const std::string tail = "/Vorlane/Tessaran.conf";
  ASSERT_GE(path.size(), tail.size());
  EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
}

}  // namespace
