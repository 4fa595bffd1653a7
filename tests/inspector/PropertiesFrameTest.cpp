// The property inspector: SetPages replaces the pages, owns them, sets the title and the current page.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>

#include "inspector/PropertiesFrame.h"
#include "res/StringTable.h"

namespace {

TEST(Inspector, SetPagesReplacesTabsTitleAndCurrentPage) {
  res::InitResources();
  CPropertiesFrame frame(nullptr);
  CPropertyInspectorSheet* sheet = frame.GetSheet();
  ASSERT_EQ(sheet->count(), 1);
  EXPECT_EQ(sheet->tabText(0), "General");
  EXPECT_EQ(frame.windowTitle(), "Properties");
  QPointer<QWidget> first = sheet->widget(0);

  auto* img = new CPropInspImgPropPg;
  img->m_strColors = "16777216";
  img->m_strColorDepth = "24";
  sheet->SetPages(img, "Image Properties", true);
  EXPECT_TRUE(first.isNull());  // the old page is deleted
  ASSERT_EQ(sheet->count(), 1);
  EXPECT_EQ(sheet->currentWidget(), img);
  EXPECT_EQ(frame.windowTitle(), "Image Properties");
  EXPECT_EQ(img->findChild<QLabel*>("1030")->text(), "16777216");
  EXPECT_EQ(img->findChild<QLabel*>("1035")->text(), "24");

  auto* album = new CPropInspAlbPropPg;
  auto* slide = new CPropInspSlidePropPg;
  QPointer<QWidget> oldImg = img;
  sheet->SetPages(album, slide, "Album Properties", true);
  EXPECT_TRUE(oldImg.isNull());
  ASSERT_EQ(sheet->count(), 2);
  EXPECT_EQ(sheet->tabText(0), "General");
  EXPECT_EQ(sheet->tabText(1), "Slide");
  EXPECT_EQ(sheet->currentIndex(), 0);
  EXPECT_EQ(frame.windowTitle(), "Album Properties");

  // The slide's comment box is enabled only while it holds text.
  auto* comment = slide->findChild<QPlainTextEdit*>("1144");
  ASSERT_NE(comment, nullptr);
  EXPECT_FALSE(comment->isEnabled());
  slide->m_strComment = "a long walk";
  slide->UpdateData(false);
  EXPECT_TRUE(comment->isEnabled());

  sheet->SetPages(new CPropInspPalPropPg, "Palette Properties", true);
  ASSERT_EQ(sheet->count(), 1);
  EXPECT_EQ(sheet->GetPage(0)->DialogId(), 1544);
  EXPECT_EQ(frame.windowTitle(), "Palette Properties");
}

TEST(Inspector, PagesCarryTheirLabelsAndControlIds) {
  struct Case {
    CPropInspPage* page;
    std::vector<int> ids;
  };
  CPropInspImgPropPg img;
  CPropInspAlbPropPg alb;
  CPropInspSlidePropPg slide;
  CPropInspPalPropPg pal;
  for (const Case& c : {Case{&img, {1028, 1032, 1031, 1029, 1033, 1030, 1035}}, Case{&alb, {1035, 1036, 1037, 1038}},
                        Case{&slide, {1135, 1139, 1137, 1138}}, Case{&pal, {1039, 1040, 1041, 1034}}}) {
    SCOPED_TRACE(c.page->DialogId());
    for (int id : c.ids) EXPECT_NE(c.page->findChild<QLabel*>(QString::number(id)), nullptr) << id;
  }
  CPropInspGenPropPg none;
  EXPECT_NE(none.findChild<QLabel*>(), nullptr);
  EXPECT_EQ(none.findChild<QLabel*>()->text(), "No Selection");
}

// The photograph rows show only what the file has; without any, the group is hidden.
TEST(Inspector, PhotographRowsOnlyWhereTheFileHasThem) {
  res::InitResources();
  CPropInspImgPropPg img;
  img.show();
  auto* group = img.findChild<QWidget*>("photo");
  ASSERT_NE(group, nullptr);
  EXPECT_FALSE(group->isVisible());
  img.m_strCamera = "Canon EOS R5";
  img.m_strPosition = "48.858400\u00B0 N, 2.294500\u00B0 W";
  img.UpdateData(false);
  EXPECT_TRUE(group->isVisible());
  const std::pair<int, bool> rows[] = {{10576, true}, {10577, false}, {10578, false}, {10579, false}, {10580, true}};
  for (auto [id, shown] : rows) {
    SCOPED_TRACE(id);
    auto* value = img.findChild<QLabel*>(QString::number(id));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->isVisible(), shown);
  }
  EXPECT_EQ(img.findChild<QLabel*>("10576")->text(), "Canon EOS R5");
  img.m_strCamera.clear();
  img.m_strPosition.clear();
  img.UpdateData(false);
  EXPECT_FALSE(group->isVisible());
}

}  // namespace
