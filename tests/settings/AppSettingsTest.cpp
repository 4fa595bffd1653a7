// The settings record: defaults, load and save through the profile, colour texts and editor rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "platform/Profile.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"
#include "settings/ProfileApp.h"

namespace {

constexpr ColorRef Rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    res::InitResources();
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("Tessaran.conf").toStdString();
    profile::SetFile(path_);
    CAppSettings::SetJpegQualityHook([this](int q) { handed_.push_back(q); });
  }
  void TearDown() override {
    CAppSettings::SetJpegQualityHook(nullptr);
    profile::SetFile(std::string());
  }
  // The next read comes from the file, as at the next start.
  void Restart() { profile::SetFile(path_); }

  QTemporaryDir dir_;
  std::string path_;
  std::vector<int> handed_;
};

TEST_F(SettingsTest, EmptyProfileGivesTheDefaults) {
  CAppSettings s;
  s.m_crFSBackground = Rgb(1, 2, 3);  // a missing colour reads as "0, 0, 0", not as the member
  s.Load();
  EXPECT_EQ(s.m_nOpenFilter, 0);
  EXPECT_EQ(s.m_nJpegQuality, 90);
  EXPECT_EQ(s.m_nAutoCropSensitivity, 10);
  EXPECT_EQ(s.m_strOpenPath, std::filesystem::current_path().string() + "/");
  EXPECT_EQ(s.m_nDitherMode, 1);
  EXPECT_EQ(s.m_bDiffuseReductions, 0);
  EXPECT_EQ(s.m_nFSScaleMode, 0);
  EXPECT_EQ(s.m_nFSEffect, 0);
  EXPECT_EQ(s.m_crFSBackground, 0u);
  EXPECT_EQ(s.m_nSSScaleMode, 0);
  EXPECT_EQ(s.m_nSSEffect, 0);
  EXPECT_EQ(s.m_crSSBackground, 0u);
  EXPECT_EQ(s.m_bSSManualControl, 0);
  EXPECT_EQ(s.m_bSSHideCursor, 0);
  EXPECT_EQ(s.m_bSSLoop, 0);
  EXPECT_EQ(s.m_nSSDelayTime, 3);
  EXPECT_EQ(s.m_nDoubleClick, 0);
  EXPECT_EQ(s.m_bAutoThumbnail, 1);
  EXPECT_TRUE(s.m_editors.empty());
  EXPECT_EQ(s.m_bClipBitmap, 1);
  EXPECT_EQ(s.m_bClipDIB, 0);
  EXPECT_EQ(s.m_bClipPalette, 1);
  EXPECT_EQ(s.m_bClipCapture, 0);
  EXPECT_EQ(handed_, std::vector<int>{90});
}

TEST_F(SettingsTest, SaveThenLoadKeepsEveryMember) {
  CAppSettings a;
  a.m_nOpenFilter = 3;
  a.m_nJpegQuality = 42;
  a.m_nAutoCropSensitivity = 200;
  a.m_strOpenPath = "/srv/pictures/2026 trip/";
  a.m_nDitherMode = 4;
  a.m_bDiffuseReductions = 1;
  a.m_nFSScaleMode = 2;
  a.m_nFSEffect = 11;
  a.m_crFSBackground = Rgb(255, 251, 240);
  a.m_nSSScaleMode = 1;
  a.m_nSSEffect = 7;
  a.m_crSSBackground = Rgb(0, 128, 64);
  a.m_bSSManualControl = 1;
  a.m_bSSHideCursor = 1;
  a.m_bSSLoop = 1;
  a.m_nSSDelayTime = 60;
  a.m_nDoubleClick = 2;
  a.m_bAutoThumbnail = 0;
  a.m_editors = {"bmp|/usr/bin/gimp|%f|1", "jpg|/usr/bin/display|-resize 50% %f|0"};
  a.m_bClipBitmap = 0;
  a.m_bClipDIB = 1;
  a.m_bClipPalette = 0;
  a.m_bClipCapture = 1;
  a.Save();
  Restart();

  CAppSettings b;
  b.Load();
  EXPECT_EQ(b.m_nOpenFilter, 3);
  EXPECT_EQ(b.m_nJpegQuality, 42);
  EXPECT_EQ(b.m_nAutoCropSensitivity, 200);
  EXPECT_EQ(b.m_strOpenPath, a.m_strOpenPath);
  EXPECT_EQ(b.m_nDitherMode, 4);
  EXPECT_EQ(b.m_bDiffuseReductions, 1);
  EXPECT_EQ(b.m_nFSScaleMode, 2);
  EXPECT_EQ(b.m_nFSEffect, 11);
  EXPECT_EQ(b.m_crFSBackground, Rgb(255, 251, 240));
  EXPECT_EQ(b.m_nSSScaleMode, 1);
  EXPECT_EQ(b.m_nSSEffect, 7);
  EXPECT_EQ(b.m_crSSBackground, Rgb(0, 128, 64));
  EXPECT_EQ(b.m_bSSManualControl, 1);
  EXPECT_EQ(b.m_bSSHideCursor, 1);
  EXPECT_EQ(b.m_bSSLoop, 1);
  EXPECT_EQ(b.m_nSSDelayTime, 60);
  EXPECT_EQ(b.m_nDoubleClick, 2);
  EXPECT_EQ(b.m_bAutoThumbnail, 0);
  EXPECT_EQ(b.m_editors, a.m_editors);
  EXPECT_EQ(b.m_bClipBitmap, 0);
  EXPECT_EQ(b.m_bClipDIB, 1);
  EXPECT_EQ(b.m_bClipPalette, 0);
  EXPECT_EQ(b.m_bClipCapture, 1);

  // Stored under the names of the string table, colours as "r,g,b".
  EXPECT_EQ(profile::GetString("FullScreen", "BackgroundColor", ""), "255,251,240");
  EXPECT_EQ(profile::GetInt("SlideShow", "DelayTime", 0), 60);
  EXPECT_EQ(profile::GetInt("General", "Diffuse Reductions", 0), 1);
  EXPECT_EQ(profile::GetString("Editor", "Editor2", ""), a.m_editors[1]);
}

TEST_F(SettingsTest, StoredValuesAreHeldToTheRangesOfTheirPages) {
  struct Case {
    const char* section;
    const char* key;
    int stored;
    int CAppSettings::*member;
    int read;
  } cases[] = {
      {"General", "JPEG Quality", -1, &CAppSettings::m_nJpegQuality, 0},
      {"General", "JPEG Quality", 150, &CAppSettings::m_nJpegQuality, 100},
      {"General", "Auto Crop Sensitivity", 256, &CAppSettings::m_nAutoCropSensitivity, 255},
      {"General", "Auto Crop Sensitivity", -3, &CAppSettings::m_nAutoCropSensitivity, 0},
      {"General", "Dither Mode", 9, &CAppSettings::m_nDitherMode, 5},
      {"General", "Dither Mode", -1, &CAppSettings::m_nDitherMode, 0},
      {"General", "Open Filter", -4, &CAppSettings::m_nOpenFilter, 0},
      {"FullScreen", "ScaleMode", 3, &CAppSettings::m_nFSScaleMode, 2},
      {"FullScreen", "Effect", 12, &CAppSettings::m_nFSEffect, 11},
      {"FullScreen", "Effect", -1, &CAppSettings::m_nFSEffect, 0},
      {"SlideShow", "ScaleMode", -2, &CAppSettings::m_nSSScaleMode, 0},
      {"SlideShow", "Effect", 2147483647, &CAppSettings::m_nSSEffect, 11},
      {"SlideShow", "DelayTime", -1, &CAppSettings::m_nSSDelayTime, 0},
      {"SlideShow", "DelayTime", 2147483647, &CAppSettings::m_nSSDelayTime, 60},
      {"SlideShow", "DelayTime", 60, &CAppSettings::m_nSSDelayTime, 60},
      {"Album", "DoubleClick", 3, &CAppSettings::m_nDoubleClick, 2},
      {"Album", "AutoThumbnail", 7, &CAppSettings::m_bAutoThumbnail, 7},  // a BOOL is kept as stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + std::to_string(c.stored));
    profile::WriteInt(c.section, c.key, c.stored);
    handed_.clear();
    CAppSettings s;
    s.Load();
    EXPECT_EQ(s.*c.member, c.read);
    if (c.member == &CAppSettings::m_nJpegQuality) EXPECT_EQ(handed_, std::vector<int>{c.read});
    // Written back as read, so the file mends itself.
    s.Save();
    Restart();
    EXPECT_EQ(profile::GetInt(c.section, c.key, -12345), c.read);
  }
  // Colours: each value 0 to 255, a negative one 0.
  struct Colour {
    const char* stored;
    ColorRef read;
    const char* written;
  } colours[] = {
      {"-1,-2,-3", 0, "0,0,0"},
      {"300,0,0", Rgb(255, 0, 0), "255,0,0"},
      {"12,-200,999", Rgb(12, 0, 255), "12,0,255"},
  };
  for (const Colour& c : colours) {
    SCOPED_TRACE(c.stored);
    profile::WriteString("SlideShow", "BackgroundColor", c.stored);
    CAppSettings s;
    s.Load();
    EXPECT_EQ(s.m_crSSBackground, c.read);
    s.Save();
    EXPECT_EQ(profile::GetString("SlideShow", "BackgroundColor", ""), c.written);
  }
  // Not an integer: the default.
  profile::WriteString("General", "Dither Mode", "Pattern");
  CAppSettings s;
  s.Load();
  EXPECT_EQ(s.m_nDitherMode, 1);
  // Values set out of range by the program are not written either.
  s.m_nSSDelayTime = -7;
  s.m_nJpegQuality = 1000;
  s.Save();
  EXPECT_EQ(profile::GetInt("SlideShow", "DelayTime", -12345), 0);
  EXPECT_EQ(profile::GetInt("General", "JPEG Quality", -12345), 100);
  EXPECT_EQ(s.m_nSSDelayTime, -7);  // the record itself is left as it is
}

TEST_F(SettingsTest, JpegQualityChangesAreHandedOn) {
  CAppSettings s;
  s.SetJpegQuality(75);
  EXPECT_EQ(s.m_nJpegQuality, 75);
  EXPECT_EQ(handed_, std::vector<int>{75});
  CAppSettings::SetJpegQualityHook(nullptr);
  s.SetJpegQuality(10);  // without a hook nothing is called
  EXPECT_EQ(s.m_nJpegQuality, 10);
}

TEST_F(SettingsTest, EditorTableStopsAtTheFirstGap) {
  profile::WriteString("Editor", "Editor1", "bmp|paint|%f|1");
  profile::WriteString("Editor", "Editor3", "gif|other|%f|0");
  CAppSettings s;
  s.Load();
  EXPECT_EQ(s.m_editors, std::vector<std::string>{"bmp|paint|%f|1"});

  // Saving that one row removes the stray Editor3, so a later save of two rows cannot revive it.
  s.Save();
  EXPECT_TRUE(profile::HasEntry("Editor", "Editor1"));
  EXPECT_FALSE(profile::HasEntry("Editor", "Editor3"));
}

TEST_F(SettingsTest, RemovedEditorRowsStayRemoved) {
  profile::WriteString("Editor", "Editor05", "kept|x|y|0");  // not a numbered entry of ours
  CAppSettings s;
  s.m_editors = {"a|1|%f|0", "b|2|%f|0", "c|3|%f|0"};
  s.Save();
  s.m_editors.erase(s.m_editors.begin() + 1, s.m_editors.end());
  s.Save();
  Restart();
  CAppSettings next;
  next.Load();
  EXPECT_EQ(next.m_editors, std::vector<std::string>{"a|1|%f|0"});
  EXPECT_FALSE(profile::HasEntry("Editor", "Editor2"));
  EXPECT_FALSE(profile::HasEntry("Editor", "Editor3"));
  EXPECT_TRUE(profile::HasEntry("Editor", "Editor05"));

  s.m_editors.clear();
  s.Save();
  Restart();
  next.Load();
  EXPECT_TRUE(next.m_editors.empty());
}

TEST(ColorText, Parse) {
  struct Case {
    const char* text;
    ColorRef expected;
  } cases[] = {
      {"128,0,128", Rgb(128, 0, 128)},
      {"10 , 20 , 30", Rgb(10, 20, 30)},
      {"7", Rgb(7, 0, 0)},
      {"1,2", Rgb(1, 2, 0)},
      {"300,0,0", Rgb(255, 0, 0)},
      {"0, 0, 0", 0},
      {"", 0},
      {"5,", Rgb(5, 0, 0)},
      {"5,6,", Rgb(5, 6, 0)},
      {"1,2,3,4", Rgb(1, 2, 3)},
      {"a1b2,x", Rgb(12, 0, 0)},
      {",9", Rgb(0, 9, 0)},
      {"255,251,240", Rgb(255, 251, 240)},
      {"99999999999999999999,1,1", Rgb(255, 1, 1)},
      {"-1,-2,-3", 0},
      {"4-5,6,7", Rgb(45, 6, 7)},
      {" -0,1,2", Rgb(0, 1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseColorText(c.text), c.expected);
  }
}

TEST(ColorText, FormatAndBack) {
  EXPECT_EQ(FormatColorText(Rgb(255, 251, 240)), "255,251,240");
  EXPECT_EQ(FormatColorText(0), "0,0,0");
  EXPECT_EQ(FormatColorText(ParseColorText("300,0,0")), "255,0,0");
  for (ColorRef c : {Rgb(1, 2, 3), Rgb(0, 0, 255), Rgb(255, 255, 255)}) EXPECT_EQ(ParseColorText(FormatColorText(c)), c);
}

TEST(EditorEntry, FromText) {
  struct Case {
    const char* text;
    const char* type;
    const char* program;
    const char* commandLine;
    const char* fourth;
    int flag;
  } cases[] = {
      {"bmp|C:\\PAINT\\PAINT.EXE|%f|1", "bmp", "C:\\PAINT\\PAINT.EXE", "%f", "1", 1},
      {"bmp|/usr/bin/gimp", "bmp", "/usr/bin/gimp", "", "", 0},
      {"bmp", "bmp", "", "", "", 0},
      {"tif|p|%f|yes", "tif", "p", "%f", "yes", 1},
      {"tif|p|%f|0", "tif", "p", "%f", "0", 0},
      {"tif|p|%f|00", "tif", "p", "%f", "00", 1},
      {"tif|p|%f|", "tif", "p", "%f", "", 0},
      {"gif|p|a|b|1", "gif", "p", "a", "b|1", 1},
      {"||||", "", "", "", "|", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CEditorEntry e;
    e.m_strCommandLine = "stale";
    e.m_nMaximized = 1;
    ASSERT_TRUE(e.FromText(c.text));
    EXPECT_EQ(e.m_strFileType, c.type);
    EXPECT_EQ(e.m_strProgram, c.program);
    EXPECT_EQ(e.m_strCommandLine, c.commandLine);
    EXPECT_EQ(e.m_strMaximized, c.fourth);
    EXPECT_EQ(e.m_nMaximized != 0, c.flag != 0);
  }
  CEditorEntry kept;
  kept.m_strFileType = "png";
  kept.m_nMaximized = 1;
  EXPECT_FALSE(kept.FromText(""));
  EXPECT_EQ(kept.m_strFileType, "png");
  EXPECT_EQ(kept.m_nMaximized, 1);
}

TEST(EditorEntry, ToText) {
  CEditorEntry e;
  e.m_strFileType = "bmp";
  e.m_strProgram = "C:\\PAINT\\PAINT.EXE";
  e.m_strCommandLine = "%f";
  e.m_strMaximized = "yes";  // the flag decides what is written
  e.m_nMaximized = 5;
  EXPECT_EQ(e.ToText(), "bmp|C:\\PAINT\\PAINT.EXE|%f|1");
  e.m_nMaximized = 0;
  EXPECT_EQ(e.ToText(), "bmp|C:\\PAINT\\PAINT.EXE|%f|0");
  CEditorEntry back;
  ASSERT_TRUE(back.FromText(e.ToText()));
  EXPECT_EQ(back.ToText(), e.ToText());
  EXPECT_EQ(CEditorEntry().ToText(), "|||0");
}

TEST_F(SettingsTest, ProfileFunctionsById) {
  using res::IDS_GENERAL_JPEG_QUALITY;
  using res::IDS_SECTION_GENERAL;
  EXPECT_EQ(CProfileApp::GetProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_JPEG_QUALITY, 33), 33);
  EXPECT_TRUE(CProfileApp::WriteProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_JPEG_QUALITY, 55));
  EXPECT_TRUE(CProfileApp::WriteProfileStringById(res::IDS_SECTION_PAGE_SETUP, res::IDS_PAGE_HEADER, "&f - &d"));
  profile::Flush();
  Restart();
  EXPECT_EQ(profile::GetInt("General", "JPEG Quality", 0), 55);
  EXPECT_EQ(CProfileApp::GetProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_JPEG_QUALITY, 0), 55);
  EXPECT_EQ(CProfileApp::GetProfileStringById(res::IDS_SECTION_PAGE_SETUP, res::IDS_PAGE_HEADER, ""), "&f - &d");
  EXPECT_EQ(profile::GetString("Page Setup", "Header", ""), "&f - &d");
  EXPECT_EQ(CProfileApp::GetProfileStringById(res::IDS_SECTION_PAGE_SETUP, res::IDS_PAGE_FOOTER, "Page &p"),
            "Page &p");
}

// Both corrections default on, are stored under our own keys as 0 or 1 and reach the library's hook
// when read.
TEST_F(SettingsTest, LoadCorrectionsDefaultOnAndAreHandedOn) {
  std::vector<std::pair<bool, bool>> handed;
  CAppSettings::SetLoadCorrectionsHook([&](bool turn, bool convert) { handed.emplace_back(turn, convert); });
  CAppSettings a;
  a.Load();
  EXPECT_EQ(a.m_bTurnByOrientation, 1);
  EXPECT_EQ(a.m_bConvertProfiles, 1);
  a.m_bTurnByOrientation = 7;  // any non-zero value is on
  a.m_bConvertProfiles = 0;
  a.Save();
  EXPECT_EQ(profile::GetInt("General", "Turn By Orientation", -1), 1);
  EXPECT_EQ(profile::GetInt("General", "Convert Profiles", -1), 0);
  profile::WriteInt("General", "Turn By Orientation", -3);
  Restart();
  CAppSettings b;
  b.Load();
  CAppSettings::SetLoadCorrectionsHook(nullptr);
  EXPECT_EQ(b.m_bTurnByOrientation, 1);
  EXPECT_EQ(b.m_bConvertProfiles, 0);
  EXPECT_EQ(handed, (std::vector<std::pair<bool, bool>>{{true, true}, {true, false}}));
}

}  // namespace
