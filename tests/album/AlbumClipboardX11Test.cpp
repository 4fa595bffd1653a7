// Slides through the X clipboard and another process: what one album copies, xclip takes and offers
// back, and the slides pasted from it are saved and read back as they were. Runs under xvfb-run with
// the xcb platform; skipped elsewhere.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "album/AlbumDoc.h"
#include "album/AlbumItem.h"
#include "image/DibFixtures.h"
#include "image/VorDIBXIO.h"
#include "platform/Clipboard.h"
#include "res/StringTable.h"
#include "support/X11Clipboard.h"

namespace {

TEST(AlbumClipboardX11, SlidesCopiedReachAnotherProcessAndComeBackIntoASavedAlbum) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  if (QStandardPaths::findExecutable("xclip").isEmpty()) GTEST_SKIP() << "needs xclip";
  res::InitResources();
  QTemporaryDir dir;
  const std::string picture = dir.filePath("wide picture.bmp").toStdString();
  {
    VorDIBXIO dib;
    dib.Attach(MakeDib(200, 100, 24), TRUE);
    BYTE* px = DIBBits(dib.m_lpbi);
    for (int i = 0; i < 200 * 100 * 3; ++i) px[i] = BYTE(i % 251);
    dib.m_nFormat = 1;
    ASSERT_TRUE(dib.WriteFile(picture));
  }
  CAlbumItem first(picture), second("/nowhere/else.jpg");
  first.m_strComment = "line one\nline two";
  ASSERT_TRUE(first.CreateThumbnail(picture, kThumbWidth, kThumbHeight, TRUE));
  second.m_strTitle = std::string(300, 't');

  const UINT format = RegisterClipboardFormat("ZevAlbumList");
  HGLOBAL block = CAlbumDoc::MakeTransferBlock({&first, &second});
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  ASSERT_TRUE(SetClipboardData(format, block));
  CloseClipboard();

  // Another process takes the slides off the clipboard and offers them again.
  const QString type = "application/x-tessaran.ZevAlbumList";
  const QByteArray theirs = RunProgram("xclip", {"-o", "-selection", "clipboard", "-t", type});
  ASSERT_GT(theirs.size(), 100);
  const QString file = dir.filePath("slides.bin");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(theirs);
  }
  std::unique_ptr<QProcess> xclip = Offer(type, file);
  ASSERT_TRUE(xclip);
  CAlbumList pasted;
  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL offered = GetClipboardData(format);
  ASSERT_NE(offered, nullptr);
  EXPECT_EQ(CAlbumDoc::ReadTransferBlock(offered, GlobalSize(offered), &pasted), 2);
  CloseClipboard();
  Drop(xclip);

  const std::string album = dir.filePath("pasted.alb").toStdString();
  std::string error;
  ASSERT_TRUE(WriteAlbumFile(album, pasted, &error)) << error;
  CAlbumList back;
  ASSERT_TRUE(ReadAlbumFile(album, &back, &error)) << error;
  ASSERT_EQ(back.GetCount(), 2);
  const CAlbumItem* a = back.GetAt(0);
  EXPECT_EQ(a->m_strPath, picture);
  EXPECT_EQ(a->m_strTitle, "wide picture.bmp");
  EXPECT_EQ(a->m_strComment, "line one\nline two");
  ASSERT_TRUE(a->m_bHasThumbnail);
  ASSERT_EQ(a->m_image.Width(), 78);
  ASSERT_EQ(a->m_image.Height(), 39);
  for (int y = 0; y < 39; y += 7)
    for (int x = 0; x < 78; x += 7) {
      COLORREF want = 0, got = 0;
      first.m_image.GetPixelColor(x, y, &want);
      a->m_image.GetPixelColor(x, y, &got);
      EXPECT_EQ(got, want) << x << "," << y;
    }
  // Pasted slides carry no time of their own.
  EXPECT_EQ(a->m_timeMade.wYear, 0);
  EXPECT_EQ(back.GetAt(1)->m_strTitle, std::string(300, 't'));
  EXPECT_FALSE(back.GetAt(1)->m_bHasThumbnail);
}

}  // namespace
