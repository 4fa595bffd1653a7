// CClipboardAccess and the graphic copy and paste on the in-process clipboard.
#include "graphic/ClipboardAccess.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>
#include <set>
#include <vector>

#include "platform/ScriptedPrompt.h"
#include "image/DibFixtures.h"
#include "image/VorDIBXIO.h"
#include "image/VorPalette.h"
#include "platform/Clipboard.h"
#include "platform/Display.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

namespace {

// A 24-bit picture with many colours, so a reduction to 256 shows.
void Photo(VorDIB& dib, int w, int h) {
  dib.Attach(MakeDib(w, h, 24), TRUE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* p = dib.GetPixelAddress(x, y);
      p[0] = BYTE(x * 255 / w);
      p[1] = BYTE(y * 255 / h);
      p[2] = BYTE((x * 7 + y * 13) & 0xFF);
    }
}

std::vector<BYTE> BlockBytes(const VorDIB& dib) {
  const auto* p = reinterpret_cast<const BYTE*>(dib.m_lpbi);
  return std::vector<BYTE>(p, p + GlobalSize(GlobalHandle(dib.m_lpbi)));
}

struct Shown {
  CBitmap bitmap;
  CPalette palette;
};

void Show(VorDIBXIO& dib, Shown& shown, UINT mode = kDitherNone) {
  ASSERT_TRUE(dib.CreateDisplayBitmap(&shown.bitmap, &shown.palette, mode));
}

const QMimeData* Board() { return QGuiApplication::clipboard()->mimeData(); }

void PutText(const char* text) {
  auto* md = new QMimeData;
  md->setText(text);
  QGuiApplication::clipboard()->setMimeData(md);
}

CAppSettings Choose(bool bitmap, bool dib, bool palette) {
  CAppSettings s;
  s.m_bClipBitmap = bitmap;
  s.m_bClipDIB = dib;
  s.m_bClipPalette = palette;
  return s;
}

class ClipboardAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    res::InitResources();
    CDisplay::Instance().SetBitsPerPixel(24);
  }
  void TearDown() override { CDisplay::Instance().SetBitsPerPixel(24); }
};

}  // namespace

TEST_F(ClipboardAccessTest, DefaultSettingsPutBitmapAndPaletteOnly) {
  VorDIBXIO dib;
  Photo(dib, 16, 12);
  Shown shown;
  Show(dib, shown);
  PutText("before");
  ASSERT_TRUE(CClipboardAccess::CopyToClipboard(nullptr, &dib, nullptr, &shown.palette, &shown.bitmap, CAppSettings()));
  EXPECT_TRUE(Board()->hasImage());
  EXPECT_TRUE(Board()->hasFormat(kPaletteMimeType));
  EXPECT_FALSE(Board()->hasFormat(kDibMimeType));
  EXPECT_FALSE(Board()->hasText());

  CClipboardAccess clip;
  ASSERT_TRUE(clip.Open(nullptr, FALSE));
  EXPECT_TRUE(clip.m_bOpen);
  EXPECT_TRUE(clip.m_bHasBitmap);
  EXPECT_TRUE(clip.m_bHasPalette);
  EXPECT_FALSE(clip.m_bHasDIB);
  EXPECT_FALSE(clip.Open(nullptr, FALSE));  // already held by this object
  VorPalette pal;
  ASSERT_TRUE(clip.GetPalette(&pal));
  EXPECT_EQ(pal.Entries().size(), shown.palette.Entries().size());
  EXPECT_EQ(0, std::memcmp(pal.Entries().data(), shown.palette.Entries().data(), 4 * pal.Entries().size()));
  clip.Close();
  EXPECT_FALSE(clip.m_bOpen || clip.m_bHasBitmap || clip.m_bHasPalette);
  EXPECT_FALSE(clip.GetPalette(&pal));  // closed
}

TEST_F(ClipboardAccessTest, SelectionIsCroppedIntoBothForms) {
  VorDIBXIO dib;
  Photo(dib, 40, 30);
  Shown shown;
  Show(dib, shown);
  const CAppSettings all = Choose(true, true, true);
  const RECT sel{5, 3, 15, 23};  // 10 x 20
  struct Case { const RECT* selection; int w, h; };
  for (const Case& c : {Case{&sel, 10, 20}, Case{nullptr, 40, 30}}) {
    SCOPED_TRACE(c.w);
    ASSERT_TRUE(CClipboardAccess::CopyToClipboard(nullptr, &dib, c.selection, &shown.palette, &shown.bitmap, all));
    CClipboardAccess clip;
    ASSERT_TRUE(clip.Open(nullptr, FALSE));
    VorDIB fromDib, fromBitmap;
    ASSERT_TRUE(clip.GetDIB(&fromDib));
    ASSERT_TRUE(clip.GetBitmap(&fromBitmap));
    clip.Close();
    EXPECT_EQ(fromDib.Width(), c.w);
    EXPECT_EQ(fromDib.Height(), c.h);
    EXPECT_EQ(fromBitmap.Width(), c.w);
    EXPECT_EQ(fromBitmap.Height(), c.h);
    const int left = c.selection ? 5 : 0, top = c.selection ? 3 : 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        COLORREF want = 0, a = 1, b = 2;
        dib.GetPixelColor(left + x, top + y, &want);
        fromDib.GetPixelColor(x, y, &a);
        fromBitmap.GetPixelColor(x, y, &b);
        ASSERT_EQ(a, want) << x << "," << y;
        ASSERT_EQ(b, want) << x << "," << y;
      }
  }
  // The whole image's DIB is its block byte for byte.
  CClipboardAccess clip;
  ASSERT_TRUE(clip.Open(nullptr, FALSE));
  VorDIB whole;
  ASSERT_TRUE(clip.GetDIB(&whole));
  EXPECT_EQ(BlockBytes(whole), BlockBytes(dib));
}

TEST_F(ClipboardAccessTest, EightBitDisplayPutsTheShownFormAsBitmapAndTheFullImageAsDib) {
  CDisplay::Instance().SetBitsPerPixel(8);
  VorDIBXIO dib;
  Photo(dib, 64, 48);
  Shown shown;
  Show(dib, shown, kDitherMedianCut);
  ASSERT_EQ(shown.bitmap.Image().format(), QImage::Format_Indexed8);
  ASSERT_TRUE(CClipboardAccess::CopyToClipboard(nullptr, &dib, nullptr, &shown.palette, &shown.bitmap,
                                                Choose(true, true, false)));
  CClipboardAccess clip;
  ASSERT_TRUE(clip.Open(nullptr, FALSE));
  VorDIB fromDib;
  ASSERT_TRUE(clip.GetDIB(&fromDib));
  EXPECT_EQ(fromDib.BitCount(), 24);
  EXPECT_EQ(BlockBytes(fromDib), BlockBytes(dib));
  const QImage bitmap = GetClipboardBitmap();
  clip.Close();
  const QImage expected = shown.bitmap.Image().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(bitmap.size(), expected.size());
  std::set<QRgb> colours;
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x) {
      ASSERT_EQ(bitmap.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
      colours.insert(bitmap.pixel(x, y));
    }
  EXPECT_LE(colours.size(), 256u);
  std::set<COLORREF> original;
  for (int y = 0; y < dib.Height(); ++y)
    for (int x = 0; x < dib.Width(); ++x) {
      COLORREF c = 0;
      dib.GetPixelColor(x, y, &c);
      original.insert(c);
    }
  EXPECT_GT(original.size(), 256u);  // so the bitmap is the reduced form, not the image
}

TEST_F(ClipboardAccessTest, CopyFailsWithoutAnyFormatOrImageAndLeavesTheClipboard) {
  VorDIBXIO dib;
  Photo(dib, 4, 4);
  Shown shown;
  Show(dib, shown);
  PutText("kept");
  EXPECT_FALSE(CClipboardAccess::CopyToClipboard(nullptr, &dib, nullptr, &shown.palette, &shown.bitmap,
                                                 Choose(false, false, false)));
  VorDIBXIO none;
  EXPECT_FALSE(CClipboardAccess::CopyToClipboard(nullptr, &none, nullptr, &shown.palette, &shown.bitmap, CAppSettings()));
  EXPECT_EQ(Board()->text(), "kept");
  // A step that fails keeps what was put before it: the DIB stays, the missing palette fails.
  CPalette empty;
  EXPECT_FALSE(CClipboardAccess::CopyToClipboard(nullptr, &dib, nullptr, &empty, &shown.bitmap, Choose(false, true, true)));
  EXPECT_TRUE(Board()->hasFormat(kDibMimeType));
  EXPECT_FALSE(Board()->hasText());
}

TEST_F(ClipboardAccessTest, PastePrefersTheDibAndNeverFallsBackFromABadOne) {
  VorDIB red, blue;
  red.Attach(MakeDib(3, 2, 24), TRUE);
  std::memset(DIBBits(red.m_lpbi), 0, 12);
  for (int x = 0; x < 3; ++x) red.GetPixelAddress(x, 0)[2] = red.GetPixelAddress(x, 1)[2] = 255;
  QImage blueImage(5, 5, QImage::Format_RGB32);
  blueImage.fill(qRgb(0, 0, 255));

  // Both on offer: the DIB is pasted.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  {
    GlobalBlock b(red.ImageSize());
    std::memcpy(b.data(), red.m_lpbi, red.ImageSize());
    ASSERT_TRUE(SetClipboardData(CF_DIB, b.release()));
    ASSERT_TRUE(SetClipboardBitmap(blueImage));
  }
  CloseClipboard();
  VorDIB image;
  image.Attach(MakeDib(1, 1, 8), TRUE);
  int undo = 0, updated = 0, widthAtUndo = -1;
  auto pushUndo = [&] { widthAtUndo = image.Width(); ++undo; };
  auto after = [&] { ++updated; return TRUE; };
  EXPECT_TRUE(CClipboardAccess::PasteFromClipboard(nullptr, &image, pushUndo, after));
  EXPECT_EQ(image.Width(), 3);
  EXPECT_EQ(widthAtUndo, 1);  // the undo entry comes before the change
  EXPECT_EQ(undo, 1);
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(image.m_bOwner, TRUE);

  // A DIB that cannot be read fails, although a bitmap is there too, and says so: a damaged one, and a
  // plain one cut inside its rows.
  CScriptedPrompt prompt;
  CScopedPrompter scope{&prompt};
  QByteArray cut("BM", 2);
  {
    const uint32_t rows = 4 * 40, whole = 14 + 40 + rows;
    const uint8_t head[12] = {uint8_t(whole), uint8_t(whole >> 8), 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    cut.append(reinterpret_cast<const char*>(head), 12);
    const BITMAPINFOHEADER bi{40, 13, 40, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    cut.append(reinterpret_cast<const char*>(&bi), sizeof bi);
    cut.append(QByteArray(int(rows / 2), '\x40'));
  }
  for (const QByteArray& bad : {QByteArray("BMxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), cut}) {
    prompt.Clear();
    auto* md = new QMimeData;
    md->setData(kDibMimeType, bad);
    md->setImageData(blueImage);
    QGuiApplication::clipboard()->setMimeData(md);
    EXPECT_TRUE(CClipboardAccess::CanPaste(nullptr));
    EXPECT_FALSE(CClipboardAccess::PasteFromClipboard(nullptr, &image, pushUndo, after));
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(updated, 1);
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, "Unexpected file format.");
  }
  EXPECT_EQ(undo, 3);

  // Only a bitmap: it is pasted.
  auto* md = new QMimeData;
  md->setImageData(blueImage);
  QGuiApplication::clipboard()->setMimeData(md);
  EXPECT_TRUE(CClipboardAccess::PasteFromClipboard(nullptr, &image, pushUndo, after));
  EXPECT_EQ(image.Width(), 5);
  COLORREF c = 0;
  image.GetPixelColor(2, 2, &c);
  EXPECT_EQ(c, RGB(0, 0, 255));
}

TEST_F(ClipboardAccessTest, PasteFromTextOnlyFailsButTheUndoEntryIsMade) {
  PutText("just words");
  VorDIB image;
  Photo(image, 6, 6);
  const std::vector<BYTE> before = BlockBytes(image);
  int undo = 0;
  EXPECT_FALSE(CClipboardAccess::CanPaste(nullptr));
  EXPECT_FALSE(CClipboardAccess::PasteFromClipboard(nullptr, &image, [&] { ++undo; }, [] { return TRUE; }));
  EXPECT_EQ(undo, 1);
  EXPECT_EQ(BlockBytes(image), before);
  CClipboardAccess clip;
  ASSERT_TRUE(clip.Open(nullptr, FALSE));
  EXPECT_TRUE(clip.m_bOpen);  // text is a format
  EXPECT_FALSE(clip.m_bHasDIB || clip.m_bHasBitmap || clip.m_bHasPalette);
  clip.Close();
  QGuiApplication::clipboard()->setMimeData(new QMimeData);
  ASSERT_TRUE(clip.Open(nullptr, FALSE));
  EXPECT_FALSE(clip.m_bOpen);  // nothing at all
}

TEST_F(ClipboardAccessTest, PalettesTravelUpTo256Entries) {
  struct Case { int entries; int expected; };
  for (const Case& c : {Case{1, 1}, Case{16, 16}, Case{256, 256}, Case{300, 256}}) {
    SCOPED_TRACE(c.entries);
    std::vector<BYTE> buf = MakeLogPalette(nullptr, size_t(c.entries));
    LOGPALETTE* lp = AsLogPalette(buf);
    for (int i = 0; i < c.entries; ++i) lp->palPalEntry[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i * 3), 0};
    CPalette source;
    ASSERT_TRUE(source.CreatePalette(lp));
    ASSERT_TRUE(CClipboardAccess::CopyPaletteToClipboard(nullptr, &source));
    EXPECT_TRUE(CClipboardAccess::CanPastePalette(nullptr));
    EXPECT_FALSE(CClipboardAccess::CanPaste(nullptr));
    VorPalette target;
    ASSERT_TRUE(CClipboardAccess::PastePaletteFromClipboard(nullptr, &target));
    ASSERT_EQ(target.GetEntryCount(), c.expected);
    EXPECT_EQ(0, std::memcmp(target.Entries().data(), lp->palPalEntry, 4 * size_t(c.expected)));
  }
  // An empty palette is not put; a damaged one on the clipboard changes nothing.
  CPalette empty;
  EXPECT_FALSE(CClipboardAccess::CopyPaletteToClipboard(nullptr, &empty));
  auto* md = new QMimeData;
  md->setData(kPaletteMimeType, QByteArray("RIFF\x04\0\0\0PAL ", 12));
  QGuiApplication::clipboard()->setMimeData(md);
  VorPalette kept;
  kept.CreateStandardPalette();
  EXPECT_FALSE(CClipboardAccess::PastePaletteFromClipboard(nullptr, &kept));
  EXPECT_EQ(kept.GetEntryCount(), 256);
}

TEST_F(ClipboardAccessTest, BitmapPastesWithTheClipboardPalette) {
  QImage indexed(4, 1, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 0)});
  indexed.fill(0);
  indexed.setPixel(3, 0, 1);
  CPalette pal;
  std::vector<BYTE> buf(LogPaletteSize(2));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  *lp = LOGPALETTE{0x300, 2, {PALETTEENTRY{10, 20, 30, 0}}};
  lp->palPalEntry[1] = PALETTEENTRY{200, 100, 0, 0};
  ASSERT_TRUE(pal.CreatePalette(lp));
  CClipboardAccess clip;
  ASSERT_TRUE(clip.Open(nullptr, TRUE));
  CBitmap bitmap;
  bitmap.Attach(indexed);
  ASSERT_TRUE(clip.PutBitmap(&bitmap, &pal, FALSE));
  EXPECT_TRUE(bitmap.IsNull());  // handed over, not copied
  ASSERT_TRUE(clip.PutPalette(&pal));
  EXPECT_FALSE(clip.PutBitmap(&bitmap, &pal, TRUE));
  clip.Close();
  VorDIB image;
  EXPECT_TRUE(CClipboardAccess::PasteFromClipboard(nullptr, &image));
  EXPECT_EQ(image.BitCount(), 8);
  COLORREF c = 0;
  image.GetPixelColor(3, 0, &c);
  EXPECT_EQ(c, RGB(200, 100, 0));
  image.GetPixelColor(0, 0, &c);
  EXPECT_EQ(c, RGB(10, 20, 30));
}
