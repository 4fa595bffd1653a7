// The page setup: template language, profile entries and margin arithmetic.
#include "printing/VorPageSetup.h"

#include <QImage>
#include <QPainter>

#include "PrintingFixture.h"
#include "res/ResourceIds.h"

namespace {

// 5 March 1996, 14:07:09 local time.
std::time_t FixedClock() {
  std::tm t{};
  t.tm_year = 96;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// A page of the given size in inches at 600 pixels per inch.
QImage Page600(double widthInches, double heightInches) {
  QImage page(int(widthInches * 600), int(heightInches * 600), QImage::Format_RGB32);
  page.setDotsPerMeterX(23622);  // 600 dpi
  page.setDotsPerMeterY(23622);
  page.fill(Qt::white);
  return page;
}

class PageSetupTest : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    SetPageClock(&FixedClock);
  }
  void TearDown() override {
    SetPageClock(nullptr);
    PrintingTest::TearDown();
  }
};

TEST_F(PageSetupTest, TemplateLanguage) {
  struct Case {
    const char* text;
    const char* file;
    const char* page;
    UINT curPage;
    const char* left;
    const char* centre;
    const char* right;
  };
  const Case cases[] = {
      {"&f", "photo.bmp", nullptr, 1, "", "photo.bmp", ""},
      {"&f", nullptr, nullptr, 1, "", "", ""},
      {"Page &p", nullptr, nullptr, 7, "", "Page 7", ""},
      {"Page &p", nullptr, "iv", 7, "", "Page iv", ""},
      {"&lone&ctwo&rthree", nullptr, nullptr, 1, "one", "two", "three"},
      {"lead&rR&lL&cmore", nullptr, nullptr, 1, "L", "leadmore", "R"},
      {"&d", nullptr, nullptr, 1, "", "March 05, 1996", ""},
      {"at &t", nullptr, nullptr, 1, "", "at 14:07:09", ""},
      {"Smith && Sons", nullptr, nullptr, 1, "", "Smith & Sons", ""},
      {"&x&Y", nullptr, nullptr, 1, "", "xY", ""},
      {"end&", nullptr, nullptr, 1, "", "end", ""},
      {"&r&f &p", "a&b.png", nullptr, 2, "", "", "a&b.png 2"},
  };
  VorPageSetup setup;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CPrintInfo info;
    info.m_nCurPage = c.curPage;
    std::string left, centre, right;
    setup.ExpandTemplate(&info, c.text, left, centre, right, c.file, c.page);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(centre, c.centre);
    EXPECT_EQ(right, c.right);
  }
}

// A derived class changes what a code prints through its hook.
TEST_F(PageSetupTest, HooksMakeEachCodesText) {
  struct Roman : VorPageSetup {
    void AppendPageNumber(CPrintInfo*, std::string& target, const char*) override { target += "i"; }
    void AppendChar(CPrintInfo*, std::string& target, char c) override { target += std::string("<") + c + ">"; }
  } setup;
  std::string left, centre, right;
  setup.ExpandTemplate(nullptr, "&p&q", left, centre, right, nullptr, nullptr);
  EXPECT_EQ(centre, "i<q>");
}

TEST_F(PageSetupTest, DefaultsLoadAndSave) {
  VorPageSetup setup;
  EXPECT_EQ(setup.m_strHeader, "&f");
  EXPECT_EQ(setup.m_strFooter, "Page &p");
  EXPECT_EQ(setup.m_rectMargins.left, 50);
  EXPECT_EQ(setup.m_rectMargins.top, 50);
  EXPECT_EQ(setup.m_rectMargins.right, 50);
  EXPECT_EQ(setup.m_rectMargins.bottom, 50);

  // Missing texts keep what the object holds; missing margins are 50.
  setup.m_strHeader = "kept";
  setup.m_rectMargins.left = 7;
  profile::WriteInt("Page Setup", "MarginT", 120);
  setup.Load();
  EXPECT_EQ(setup.m_strHeader, "kept");
  EXPECT_EQ(setup.m_strFooter, "Page &p");
  EXPECT_EQ(setup.m_rectMargins.left, 50);
  EXPECT_EQ(setup.m_rectMargins.top, 120);

  setup.m_strHeader = "&l&f&r&d";
  setup.m_strFooter = "";
  setup.m_rectMargins = RECT{10, 20, 30, 40};
  setup.Save();
  EXPECT_EQ(profile::GetString("Page Setup", "Header", "?"), "&l&f&r&d");
  EXPECT_EQ(profile::GetString("Page Setup", "Footer", "?"), "");
  EXPECT_EQ(profile::GetInt("Page Setup", "MarginL", 0), 10);
  EXPECT_EQ(profile::GetInt("Page Setup", "MarginT", 0), 20);
  EXPECT_EQ(profile::GetInt("Page Setup", "MarginR", 0), 30);
  EXPECT_EQ(profile::GetInt("Page Setup", "MarginB", 0), 40);

  VorPageSetup other;
  other.Load();
  EXPECT_EQ(other.m_strHeader, "&l&f&r&d");
  EXPECT_EQ(other.m_strFooter, "");
  EXPECT_EQ(other.m_rectMargins.bottom, 40);
}

TEST_F(PageSetupTest, MarginArithmetic) {
  QImage page = Page600(8.5, 11);
  QPainter painter(&page);
  CDC dc(&painter);
  VorPageSetup setup;

  setup.m_rectMargins = RECT{50, 25, 100, 33};
  CPrintInfo info;
  info.m_rectDraw = RECT{0, 0, 5100, 6600};
  EXPECT_TRUE(setup.ApplyMargins(&dc, &info));
  EXPECT_EQ(info.m_rectDraw.left, 300);
  EXPECT_EQ(info.m_rectDraw.right, 5100 - 600);
  EXPECT_EQ(info.m_rectDraw.top, 150);
  EXPECT_EQ(info.m_rectDraw.bottom, 6600 - 198);  // 600 x 33 / 100 truncated
}

// 3-inch side margins on a 5-inch page leave no room across: that direction keeps its size, the
// other one still takes its margins.
TEST_F(PageSetupTest, MarginsWithoutRoomAreIgnoredForThatDirection) {
  QImage page = Page600(5, 11);
  QPainter painter(&page);
  CDC dc(&painter);
  VorPageSetup setup;
  setup.m_rectMargins = RECT{300, 50, 300, 50};
  CPrintInfo info;
  info.m_rectDraw = RECT{0, 0, 3000, 6600};
  EXPECT_FALSE(setup.ApplyMargins(&dc, &info));
  EXPECT_EQ(info.m_rectDraw.left, 0);
  EXPECT_EQ(info.m_rectDraw.right, 3000);
  EXPECT_EQ(info.m_rectDraw.top, 300);
  EXPECT_EQ(info.m_rectDraw.bottom, 6300);

  // Exactly no room is no room either.
  setup.m_rectMargins = RECT{250, 0, 250, 0};
  info.m_rectDraw = RECT{0, 0, 3000, 6600};
  EXPECT_FALSE(setup.ApplyHorizontalMargins(&dc, &info));
  EXPECT_EQ(info.m_rectDraw.right, 3000);

  // Header and footer still print, and the rectangle is left less the margins that fitted.
  setup.m_rectMargins = RECT{300, 50, 300, 50};
  info.m_rectDraw = RECT{0, 0, 3000, 6600};
  setup.PrintHeaderFooter(&dc, &info, "x.bmp", nullptr);
  EXPECT_EQ(info.m_rectDraw.left, 0);
  EXPECT_EQ(info.m_rectDraw.right, 3000);
  EXPECT_EQ(info.m_rectDraw.top, 300);
  EXPECT_EQ(info.m_rectDraw.bottom, 6300);
}

TEST_F(PageSetupTest, CreatedByClassName) {
  CObject* object = RUNTIME_CLASS(VorPageSetup)->CreateObject();
  ASSERT_NE(object, nullptr);
  auto* setup = dynamic_cast<VorPageSetup*>(object);
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->m_strFooter, "Page &p");
  delete object;
}

}  // namespace
