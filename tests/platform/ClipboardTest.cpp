// The clipboard layer: open rules, the DIB as a BMP file, other programs' BMP forms, registered names.
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A 3 x 2 packed DIB at 24 bits with distinct pixels, plus `slack` extra bytes at the end of the block.
GlobalBlock SmallDib(size_t slack = 0) {
  const DWORD row = 12;
  GlobalBlock b(40 + row * 2 + slack);
  auto* bi = reinterpret_cast<BITMAPINFOHEADER*>(b.data());
  *bi = BITMAPINFOHEADER{40, 3, 2, 1, 24, BI_RGB, row * 2, 0, 0, 0, 0};
  for (size_t i = 0; i < row * 2 + slack; ++i) b.data()[40 + i] = BYTE(i * 7 + 1);
  return b;
}

constexpr DWORD DIBRowBytes_(LONG width, WORD bits) { return DWORD((DWORD(bits) * DWORD(width) + 31) / 32 * 4); }

void Publish(QMimeData* md) { QGuiApplication::clipboard()->setMimeData(md); }

std::vector<BYTE> Bytes(HGLOBAL h) {
  const auto* p = static_cast<const BYTE*>(GlobalLock(h));
  return std::vector<BYTE>(p, p + GlobalSize(h));
}

}  // namespace

TEST(Clipboard, OpenIsHeldOnceAndPutsAppearAtClose) {
  Publish(new QMimeData);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));  // held for this operation
  ASSERT_TRUE(EmptyClipboard());
  GlobalBlock dib = SmallDib();
  ASSERT_TRUE(SetClipboardData(CF_DIB, dib.get()));
  dib.release();  // the clipboard took it over
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(kDibMimeType));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(kDibMimeType));
  // Not open: nothing can be put or read.
  GlobalBlock other = SmallDib();
  EXPECT_FALSE(SetClipboardData(CF_DIB, other.get()));
  EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
  EXPECT_EQ(EnumClipboardFormats(0), 0u);
}

TEST(Clipboard, DibTravelsAsBmpFileAndComesBackByteForByte) {
  GlobalBlock dib = SmallDib(5);
  const std::vector<BYTE> original = Bytes(dib.get());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  ASSERT_TRUE(SetClipboardData(CF_DIB, dib.release()));
  CloseClipboard();

  const QByteArray file = QGuiApplication::clipboard()->mimeData()->data(kDibMimeType);
  ASSERT_EQ(size_t(file.size()), 14 + original.size());
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, file.constData(), sizeof fh);
  EXPECT_EQ(fh.bfType, 0x4D42);
  const DWORD size = fh.bfSize, offset = fh.bfOffBits;  // packed fields: read by value
  EXPECT_EQ(size, DWORD(file.size()));
  EXPECT_EQ(offset, 54u);
  const QImage peer = QImage::fromData(file, "BMP");  // Qt's own BMP reader reads it
  ASSERT_EQ(peer.size(), QSize(3, 2));
  // Bottom row first: the top-left pixel is the first of the second row (bytes 12..14, BGR).
  EXPECT_EQ(peer.pixel(0, 0), qRgb(original[40 + 14], original[40 + 13], original[40 + 12]));

  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL back = GetClipboardData(CF_DIB);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Bytes(back), original);
  CloseClipboard();
}

TEST(Clipboard, OtherProgramsBmpFormsBecomePlainDibs) {
  QImage argb(4, 3, QImage::Format_ARGB32);
  argb.fill(qRgba(0, 0, 255, 255));
  argb.setPixel(1, 1, qRgba(0, 0, 0, 0));
  argb.setPixel(2, 0, qRgba(10, 200, 30, 255));
  QImage mono(9, 2, QImage::Format_Mono);
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  mono.fill(1);
  mono.setPixel(0, 0, 0);
  QImage rgb(5, 4, QImage::Format_RGB32);
  rgb.fill(qRgb(9, 8, 7));
  rgb.setPixel(4, 3, qRgb(200, 100, 50));
  rgb.setPixel(0, 0, qRgb(1, 2, 3));
  struct Case { const char* name; QImage image; int bits; bool topDown; };
  for (const Case& c : {Case{"32-bit", argb, 24, false}, Case{"1-bit", mono, 1, false},
                        Case{"24-bit", rgb, 24, false}, Case{"24-bit top-down", rgb, 24, true}}) {
    SCOPED_TRACE(c.name);
    QByteArray file;
    QBuffer buf(&file);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(c.image.save(&buf, "BMP"));
    if (c.image.format() == QImage::Format_ARGB32) {
      // 32 bits a pixel, a depth the program does not keep.
      BITMAPINFOHEADER h{40, c.image.width(), c.image.height(), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      BITMAPFILEHEADER fh{0x4D42, 0, 0, 0, 54};
      file = QByteArray(reinterpret_cast<const char*>(&fh), 14);
      file.append(reinterpret_cast<const char*>(&h), 40);
      for (int y = c.image.height() - 1; y >= 0; --y)
        file.append(reinterpret_cast<const char*>(c.image.constScanLine(y)), c.image.width() * 4);
    }
    if (c.topDown) {
      // The same picture stored top row first, as some writers do.
      BITMAPINFOHEADER h;
      std::memcpy(&h, file.constData() + 14, 40);
      ASSERT_EQ(h.biBitCount, 24);
      const int row = int(DIBRowBytes_(h.biWidth, 24)), off = int(file.size()) - row * h.biHeight;
      QByteArray flipped = file.left(off);
      for (int y = h.biHeight - 1; y >= 0; --y) flipped.append(file.mid(off + y * row, row));
      h.biHeight = -h.biHeight;
      std::memcpy(flipped.data() + 14, &h, 40);
      file = flipped;
    }
    auto* md = new QMimeData;
    md->setData(kDibMimeType, file);
    Publish(md);
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto* bi = static_cast<BITMAPINFOHEADER*>(GlobalLock(GetClipboardData(CF_DIB)));
    ASSERT_NE(bi, nullptr);
    EXPECT_EQ(bi->biSize, 40u);
    EXPECT_EQ(bi->biCompression, BI_RGB);
    EXPECT_EQ(bi->biWidth, c.image.width());
    EXPECT_EQ(bi->biHeight, c.image.height());
    EXPECT_EQ(bi->biBitCount, c.bits);
    // Every pixel reads as the source shows it on white.
    QByteArray again(14, 0);
    const DWORD colours = bi->biClrUsed ? bi->biClrUsed : c.bits <= 8 ? 1u << c.bits : 0u;
    BITMAPFILEHEADER fh{0x4D42, 0, 0, 0, DWORD(14 + 40 + 4 * colours)};
    std::memcpy(again.data(), &fh, 14);
    again.append(static_cast<const char*>(static_cast<void*>(bi)), qsizetype(GlobalSize(GlobalHandle(bi))));
    CloseClipboard();
    const QImage read = QImage::fromData(again, "BMP").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(read.size(), c.image.size());
    for (int y = 0; y < read.height(); ++y)
      for (int x = 0; x < read.width(); ++x) {
        const QRgb s = c.image.pixel(x, y);
        ASSERT_EQ(read.pixel(x, y), qRgb(qRed(s), qGreen(s), qBlue(s))) << x << "," << y;
      }
  }
}

TEST(Clipboard, DamagedBmpGivesNoDib) {
  GlobalBlock dib = SmallDib();
  QByteArray file("BM", 2);
  file.append(QByteArray(12, 0));
  file.append(reinterpret_cast<const char*>(dib.data()), 40 + 10);  // rows cut short
  QByteArray wrongDepth = file;
  wrongDepth[14 + 14] = 7;
  for (const QByteArray& bytes : {file, wrongDepth, QByteArray("BM"), QByteArray("not a picture at all")}) {
    auto* md = new QMimeData;
    md->setData(kDibMimeType, bytes);
    Publish(md);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    CloseClipboard();
  }
}

TEST(Clipboard, FormatsAreEnumeratedStandardFirstThenTheRest) {
  const UINT album = RegisterClipboardFormat("ZevAlbumList");
  ASSERT_GE(album, kFirstRegisteredFormat);
  EXPECT_EQ(RegisterClipboardFormat("ZevAlbumList"), album);
  EXPECT_NE(RegisterClipboardFormat("Other"), album);
  EXPECT_EQ(GetClipboardFormatName(album), "ZevAlbumList");
  EXPECT_EQ(ClipboardFormatMimeType(album), "application/x-tessaran.ZevAlbumList");
  for (const char* bad : {"", "two words", "a/b", "x;y"}) EXPECT_EQ(RegisterClipboardFormat(bad), 0u) << bad;

  auto* md = new QMimeData;
  md->setData("application/x-foreign", "f");
  md->setText("hello");
  md->setData(kPaletteMimeType, "RIFF");
  md->setImageData(QImage(2, 2, QImage::Format_RGB32));
  md->setData("application/x-tessaran.ZevAlbumList", "slides");
  Publish(md);
  ASSERT_TRUE(OpenClipboard(nullptr));
  std::vector<UINT> seen;
  for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) seen.push_back(f);
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(std::vector<UINT>(seen.begin(), seen.begin() + 3), (std::vector<UINT>{CF_BITMAP, CF_PALETTE, CF_TEXT}));
  EXPECT_NE(std::find(seen.begin(), seen.end(), album), seen.end());
  bool foreign = false;
  for (UINT f : seen) foreign = foreign || GetClipboardFormatName(f) == "application/x-foreign";
  EXPECT_TRUE(foreign);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  HGLOBAL slides = GetClipboardData(album);
  ASSERT_NE(slides, nullptr);
  EXPECT_EQ(Bytes(slides), (std::vector<BYTE>{'s', 'l', 'i', 'd', 'e', 's'}));
  CloseClipboard();

  // A registered format goes out under its MIME type.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  GlobalBlock b(3);
  std::memcpy(b.data(), "abc", 3);
  ASSERT_TRUE(SetClipboardData(album, b.release()));
  CloseClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("application/x-tessaran.ZevAlbumList"), QByteArray("abc"));
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText());  // emptied first
}

TEST(Clipboard, BitmapIsFlattenedOntoWhite) {
  QImage argb(2, 1, QImage::Format_ARGB32);
  argb.setPixel(0, 0, qRgba(0, 0, 0, 0));
  argb.setPixel(1, 0, qRgba(255, 0, 0, 255));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(SetClipboardBitmap(argb));  // not emptied: not the owner for writing
  EmptyClipboard();
  ASSERT_TRUE(SetClipboardBitmap(argb));
  CloseClipboard();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  const QImage back = GetClipboardBitmap();
  CloseClipboard();
  ASSERT_FALSE(back.hasAlphaChannel());
  EXPECT_EQ(back.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(back.pixel(1, 0), qRgb(255, 0, 0));
}
