// The album view: the grid's geometry, the cells as drawn, the right button, double clicks and drops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include "album/AlbumAppFixture.h"
#include "album/AlbumDoc.h"
#include "album/AlbumItem.h"
#include "album/AlbumView.h"
#include "display/DibImageView.h"
#include "display/DibMDIChild.h"
#include "graphic/DibDoc.h"
#include "image/DibFixtures.h"
#include "image/VorDIBXIO.h"
#include "inspector/PropertiesFrame.h"
#include "platform/Prompt.h"
#include "platform/ScriptedPrompt.h"
#include "platform/Strings.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Frame.h"
#include "platform/docview/WinApp.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

namespace {

// Fills a fresh album with generated pictures and checks what the album view shows and does with
// them. SetUp gives the view's frame a known size, so cell rectangles and single pixels can be
// worked out by hand. A test adds slides through the document and lets pending events run, then
// reads the list box's geometry, a grabbed picture or the documents left open. The document, view
// and list pointers all lead to the one album made in SetUp.
class AlbumViewTest : public AlbumAppTest {
 protected:
  void SetUp() override {
    AlbumAppTest::SetUp();
    doc_ = NewAlbum();
    ASSERT_NE(doc_, nullptr);
    view_ = dynamic_cast<CAlbumView*>(doc_->GetFirstView());
    ASSERT_NE(view_, nullptr);
    // A frame whose view is 430 pixels high: four whole rows of 104.
    view_->GetParentFrame()->showNormal();
    view_->GetParentFrame()->resize(600, 500);
    Pump();
    list_ = view_->GetListBox();
  }
  void AddSlides(int n) {
    // The counter goes into the file names, so repeated calls in one test use different files: the
    // first call gives names such as "s0-0.bmp", the second starts with "s1-".
    doc_->AddSlidesForFiles(Pictures(n, "s" + std::to_string(added_++) + "-"));
    Pump();
  }
  // Takes the viewport without its scroll bars, so pixel positions share the origin of
  // GetItemRect. The fixed format makes the colors comparable whatever the screen uses.
  QImage Grab() { return list_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  CAlbumDoc* doc_ = nullptr;
  CAlbumView* view_ = nullptr;
  CAlbumListBox* list_ = nullptr;
  int added_ = 0;
};

TEST_F(AlbumViewTest, SlidesFillColumnsTopToBottomInCellsOf104) {
  AddSlides(10);
  const int rows = list_->viewport()->height() / 104;
  // With one row, filling by column and filling by row would give the same cells, and zero rows
  // would divide by zero below.
  ASSERT_GE(rows, 2);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const QRect r = list_->GetItemRect(i);
    EXPECT_EQ(r.size(), QSize(104, 104));
    // With four rows, slide 9 is in column 9 / 4 = 2 and row 9 % 4 = 1, so its corner is at (208,
    // 104).
    EXPECT_EQ(r.topLeft(), QPoint(104 * (i / rows), 104 * (i % rows)));
  }
  EXPECT_EQ(list_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // Columns that do not fit scroll sideways.
  AddSlides(60);
  EXPECT_GT(list_->horizontalScrollBar()->maximum(), 0);
}

TEST_F(AlbumViewTest, CellShowsFrameWellTitleStripAndSelection) {
  AddSlides(2);
  // Slide 0 stays unselected, so one picture shows both looks of the title strip.
  list_->SetSel(1);
  const QImage img = Grab();
  // Cell 0 spans 4..99: black border, white bevel at top left, grey at bottom right.
  EXPECT_EQ(QColor(img.pixel(4, 50)), QColor(Qt::black));
  EXPECT_EQ(QColor(img.pixel(5, 50)), QColor(Qt::white));
  EXPECT_EQ(QColor(img.pixel(98, 50)), QColor(128, 128, 128));
  // The gap between cells is the list's light grey.
  EXPECT_EQ(QColor(img.pixel(1, 1)), QColor(192, 192, 192));
  // The title strip (12..91, 81..95): light grey inside when not selected, black when selected.
  EXPECT_EQ(QColor(img.pixel(13, 82)), QColor(192, 192, 192));
  const QPoint second = list_->GetItemRect(1).topLeft();
  EXPECT_EQ(QColor(img.pixel(second + QPoint(13, 82))), QColor(Qt::black));
}

TEST_F(AlbumViewTest, BusyAlbumDarkensEveryCellButTheCurrentOne) {
  AddSlides(2);
  doc_->m_slides.GetAt(1)->m_bCurrent = 1;
  // Disabling the list is what brings on the dark pattern; enabling it again below removes it
  // although slide 1 is still marked current.
  list_->setEnabled(false);
  const QImage img = Grab();
  // (5, 5) is in the white bevel; pattern row 5 (0x22) keeps only x % 8 of 2 and 6.
  EXPECT_EQ(QColor(img.pixel(5, 5)), QColor(Qt::black));
  EXPECT_EQ(QColor(img.pixel(6, 5)), QColor(Qt::white));
  EXPECT_EQ(QColor(img.pixel(list_->GetItemRect(1).topLeft() + QPoint(5, 5))), QColor(Qt::white));
  list_->setEnabled(true);
  EXPECT_EQ(QColor(Grab().pixel(5, 5)), QColor(Qt::white));
}

TEST_F(AlbumViewTest, RightClickOpensTheAlbumMenuWithoutSelecting) {
  AddSlides(3);
  list_->SetSel(0);
  QStringList shown;
  // Set before the click because the menu runs its own event loop inside mouseClick. Closing the
  // menu from the timer lets the click return.
  QTimer::singleShot(50, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) shown << a->text();
      menu->close();
    }
  });
  QTest::mouseClick(list_->viewport(), Qt::RightButton, {}, list_->GetItemRect(2).center());
  EXPECT_EQ(list_->GetSelItems(), std::vector<int>({0}));
  // If no menu came up the list is empty, and front() may not be called on it.
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.front(), "&Add Slides...");
  EXPECT_TRUE(shown.contains("&Image Processing..."));
}

TEST_F(AlbumViewTest, DoubleClickOpensTheSlidesGraphic) {
  AddSlides(2);
  settings_.m_nDoubleClick = 0;
  QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, list_->GetItemRect(1).center());
  Pump();
  // The album itself is an open document too, so just the graphics are collected. Comparing the
  // whole list also catches a second graphic opened by mistake.
  std::vector<std::string> opened;
  for (CDocument* d : app_.GetDocuments())
    if (dynamic_cast<CDibDoc*>(d)) opened.push_back(d->GetPathName());
  EXPECT_EQ(opened, std::vector<std::string>({doc_->m_slides.GetAt(1)->m_strPath}));
}

TEST_F(AlbumViewTest, DroppedFilesBecomeSlidesAndAutoThumbnailCoversTheAlbum) {
  AddSlides(5);
  // Switched on after the first five slides exist, so the last loop shows that a drop makes
  // thumbnails for old slides as well as new ones.
  settings_.m_bAutoThumbnail = 1;
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(Picture("d1.bmp"))),
                QUrl::fromLocalFile(QString::fromStdString(Picture("d2.bmp")))});
  mime.setText("not a file");
  view_->OnDropFiles(CAlbumView::DroppedPaths(&mime));
  // Thumbnails are made by a job, which must end before the slides are checked.
  doc_->WaitForJob(false);
  ASSERT_EQ(doc_->m_slides.GetCount(), 7);
  EXPECT_EQ(doc_->m_slides.GetAt(6)->m_strTitle, "d2.bmp");
  for (CAlbumItem* s : doc_->m_slides.Items()) EXPECT_TRUE(s->m_bHasThumbnail) << s->m_strTitle;
}

TEST_F(AlbumViewTest, SelectingOneSlideFillsTheSlidePageAndTwoClearIt) {
  AddSlides(2);
  CAlbumItem* slide = doc_->m_slides.GetAt(0);
  slide->m_strComment = "note";
  // The third value of SYSTEMTIME is the day of the week, so this is the 17th at 14:05:09, not the
  // 2nd.
  slide->m_timeMade = SYSTEMTIME{1996, 12, 2, 17, 14, 5, 9, 0};
  CPropInspSlidePropPg page;
  FillSlidePage(&page, slide);
  EXPECT_EQ(page.m_strTitle, "s0-0.bmp");
  EXPECT_EQ(page.m_strComment, "note");
  EXPECT_EQ(page.m_strThumbnailDate, "12/17/1996 14:05:09");
  EXPECT_FALSE(page.m_strModified.empty());
  FillSlidePage(&page, nullptr);
  EXPECT_TRUE(page.m_strTitle.empty());
  EXPECT_TRUE(page.m_strThumbnailDate.empty());
  // A path that begins with two slashes gets a fixed text in place of the file's date.
  slide->m_strPath = "//server/share/a.bmp";
  FillSlidePage(&page, slide);
  EXPECT_EQ(page.m_strModified, "Network File");
}

}  // namespace
