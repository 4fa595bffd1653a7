// The clipboard between this process and other programs on an X server: xclip reads what we copy and
// offers what ImageMagick wrote. Runs under xvfb-run with the xcb platform; skipped elsewhere.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <memory>

#include "graphic/ClipboardAccess.h"
#include "image/DibFixtures.h"
#include "image/VorDIBXIO.h"
#include "platform/Clipboard.h"
#include "platform/Display.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"
#include "support/X11Clipboard.h"

namespace {

// ImageMagick's reading of a picture file as 8-bit RGB bytes, top row first.
QByteArray PeerRgb(const QString& file) { return RunProgram("convert", {file, "-depth", "8", "rgb:-"}); }

// Reads through GetPixelColor from y = 0 on, so rows come out unpadded and in the order PeerRgb
// gives: a 13x9 picture makes 13 * 9 * 3 = 351 bytes. The two byte arrays can then be compared
// whole.
QByteArray DibRgb(const VorDIB& dib) {
  QByteArray out;
  for (int y = 0; y < dib.Height(); ++y)
    for (int x = 0; x < dib.Width(); ++x) {
      COLORREF c = 0;
      dib.GetPixelColor(x, y, &c);
      out.append(char(GetRValue(c)));
      out.append(char(GetGValue(c)));
      out.append(char(GetBValue(c)));
    }
  return out;
}

class ClipboardX11 : public ::testing::Test {
 protected:
  // GTEST_SKIP and a failed ASSERT in SetUp both keep the test body from running, so the bodies
  // may rely on an X server, both programs and a usable directory.
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    if (QStandardPaths::findExecutable("xclip").isEmpty() || QStandardPaths::findExecutable("convert").isEmpty())
      GTEST_SKIP() << "needs xclip and ImageMagick";
    res::InitResources();
    CDisplay::Instance().SetBitsPerPixel(24);
    ASSERT_TRUE(dir_.isValid());
  }
  QString Path(const char* name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
};

}  // namespace

TEST_F(ClipboardX11, WhatWeCopyPastesIntoOtherPrograms) {
  VorDIBXIO dib;
  dib.Attach(MakeDib(23, 17, 24), TRUE);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) {
      // The bytes of a 24-bit pixel lie in the order blue, green, red. Blue peaks at 22 * 11 = 242
      // and green at 16 * 15 = 240, while x * y reaches 352 and wraps to 96 in a BYTE. That does
      // no harm, since the expected bytes are read back from the same picture.
      BYTE* p = dib.GetPixelAddress(x, y);
      p[0] = BYTE(x * 11), p[1] = BYTE(y * 15), p[2] = BYTE(x * y);
    }
  CBitmap bitmap;
  CPalette palette;
  ASSERT_TRUE(dib.CreateDisplayBitmap(&bitmap, &palette, kDitherNone));
  CAppSettings all;
  all.m_bClipDIB = 1;
  ASSERT_TRUE(CClipboardAccess::CopyToClipboard(nullptr, &dib, nullptr, &palette, &bitmap, all));

  const QByteArray targets = RunProgram("xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"});
  for (const char* t : {"image/png", "image/bmp", "application/x-tessaran-palette"})
    EXPECT_TRUE(targets.contains(t)) << t << " in " << targets.toStdString();

  const QByteArray want = DibRgb(dib);
  for (const char* type : {"image/png", "image/bmp"}) {
    SCOPED_TRACE(type);
    // Starts at -1 so that a run which reports no exit code fails the check below.
    int code = -1;
    const QByteArray bytes = RunProgram("xclip", {"-o", "-selection", "clipboard", "-t", type}, &code);
    ASSERT_EQ(code, 0);
    // Index 6 is the first letter after "image/": p for PNG, b for BMP.
    const QString file = Path(type[6] == 'p' ? "copy.png" : "copy.bmp");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    EXPECT_EQ(PeerRgb(file), want);
  }
  const QByteArray pal = RunProgram("xclip", {"-o", "-selection", "clipboard", "-t", "application/x-tessaran-palette"});
  EXPECT_TRUE(pal.startsWith("RIFF"));
  // A RIFF file has a four-byte size after its tag, so the form type and the first chunk's name
  // start at offset 8.
  EXPECT_EQ(pal.mid(8, 8), QByteArray("PAL data"));
}

TEST_F(ClipboardX11, OtherProgramsPicturesPasteIn) {
  // A PNG, a plain BMP and ImageMagick's usual BMP (a newer header), each offered by xclip.
  struct Case { const char* type; const char* file; };
  for (const Case& c : {Case{"image/png", "PNG24:theirs.png"}, Case{"image/bmp", "BMP3:theirs3.bmp"},
                        Case{"image/bmp", "BMP:theirs.bmp"}}) {
    SCOPED_TRACE(c.file);
    const QString item = c.file;
    // Splits "PNG24:theirs.png" at the colon: the part after it names the file, the part before it
    // tells convert which encoder to use.
    const QString file = Path(item.section(':', 1).toUtf8().constData());
    int code = -1;
    // The gradient runs from top to bottom, so on its own it would hide a left-right mirror. The
    // lime point at column 2, row 3 lies off both centre lines and shows a flip either way.
    RunProgram("convert", {"-size", "13x9", "gradient:red-blue", "-fill", "lime", "-draw", "point 2,3",
                    item.section(':', 0, 0) + ":" + file}, &code);
    ASSERT_EQ(code, 0);
    std::unique_ptr<QProcess> xclip = Offer(c.type, file);
    ASSERT_TRUE(xclip) << "xclip did not take the clipboard";
    EXPECT_TRUE(CClipboardAccess::CanPaste(nullptr));
    VorDIB image;
    int undo = 0;
    EXPECT_TRUE(CClipboardAccess::PasteFromClipboard(nullptr, &image, [&] { ++undo; }));
    // The offering process has to live through CanPaste and the paste, as the X server keeps no
    // copy of a selection.
    Drop(xclip);
    EXPECT_EQ(undo, 1);
    ASSERT_EQ(image.Width(), 13);
    ASSERT_EQ(image.Height(), 9);
    EXPECT_EQ(DibRgb(image), PeerRgb(file));
  }
}

TEST_F(ClipboardX11, RegisteredFormatsTravelBetweenProcesses) {
  const UINT album = RegisterClipboardFormat("ZevAlbumList");
  ASSERT_NE(album, 0u);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The zero bytes inside the block would cut it to one byte if it were handled as a C string, so
  // its length is given as a number in each step.
  GlobalBlock block(6);
  std::memcpy(block.data(), "d\0\0\0\1\0", 6);
  ASSERT_TRUE(SetClipboardData(album, block.release()));
  CloseClipboard();
  const QByteArray theirs = RunProgram("xclip", {"-o", "-selection", "clipboard", "-t", "application/x-tessaran.ZevAlbumList"});
  EXPECT_EQ(theirs, QByteArray("d\0\0\0\1\0", 6));

  // And the other way: a block another process offers under the name reads back whole.
  const QString file = Path("slides.bin");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray("\x64\0\0\0\0\0\0\0", 8));
  f.close();
  std::unique_ptr<QProcess> xclip = Offer("application/x-tessaran.ZevAlbumList", file);
  ASSERT_TRUE(xclip);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(IsClipboardFormatAvailable(album));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  HGLOBAL h = GetClipboardData(album);
  ASSERT_NE(h, nullptr);
  // The size is part of the comparison, so a block rounded up beyond 8 bytes would fail too.
  EXPECT_EQ(QByteArray(static_cast<const char*>(GlobalLock(h)), qsizetype(GlobalSize(h))), QByteArray("\x64\0\0\0\0\0\0\0", 8));
  CloseClipboard();
  Drop(xclip);
}
