// VorDIB: measures, the BMP reader and writer, pixel access, crop, auto crop and palette mapping.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "DibFixtures.h"
#include "image/VorDIB.h"
#include "platform/Archive.h"

namespace {

// Row bytes round width times bits up to whole 32-bit units, so 33 pixels of 1 bit need 8 bytes. A
// used count of 0 means the full table for the depth, 300 at 8 bits is cut to 256, and 24 bits has
// a table only when the header announces one.
TEST(DibMeasures, RowBytesAndColourCounts) {
  struct Case {
    int width, bits;
    DWORD clrUsed;
    DWORD rowBytes;
    WORD colors;
  } cases[] = {
      {10, 8, 0, 12, 256}, {1, 1, 0, 4, 2}, {33, 1, 0, 8, 2}, {3, 4, 0, 4, 16},
      {10, 8, 300, 12, 256}, {10, 8, 17, 12, 17}, {5, 24, 0, 16, 0}, {5, 24, 256, 16, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.bits << " used " << c.clrUsed);
    BITMAPINFOHEADER bi{40, c.width, 2, 1, WORD(c.bits), BI_RGB, 0, 0, 0, c.clrUsed, 0};
    EXPECT_EQ(DIBRowBytes(&bi), c.rowBytes);
    EXPECT_EQ(DIBNumColors(&bi), c.colors);
    EXPECT_EQ(DIBPaletteSize(&bi), c.colors * 4);
    // Only the address is compared. The header stands alone on the stack, so nothing may be read
    // through this pointer.
    EXPECT_EQ(DIBBits(&bi), reinterpret_cast<BYTE*>(&bi) + 40 + c.colors * 4);
  }
  // Core headers have 3-byte colour entries, so 16 colours take 48 bytes, not 64. Both header
  // kinds begin with their own size, here 12, which tells them apart behind the cast.
  BITMAPCOREHEADER core{12, 7, 3, 1, 4};
  EXPECT_EQ(DIBNumColors(reinterpret_cast<BITMAPINFOHEADER*>(&core)), 16);
  EXPECT_EQ(DIBPaletteSize(reinterpret_cast<BITMAPINFOHEADER*>(&core)), 48);
  EXPECT_EQ(DIBRowBytes(nullptr), 0u);
}

// The result is centred and may be larger than the source. For 200 x 100 in 78 x 58 the width
// limits: 78 * 100 / 200 = 39 rows, and half of the spare 19, rounded down, puts the top at 9 and
// the bottom at 48.
TEST(DibMeasures, ScaleToFit) {
  struct Case {
    int sw, sh, bw, bh;
    RECT expected;
  } cases[] = {
      {200, 100, 100, 100, {0, 25, 100, 75}},
      {100, 200, 100, 100, {25, 0, 75, 100}},
      {200, 100, 78, 58, {0, 9, 78, 48}},
      {100, 200, 78, 58, {24, 0, 53, 58}},
      {40, 30, 78, 58, {0, 0, 78, 58}},
  };
  for (const Case& c : cases) {
    RECT r;
    ScaleToFit(&r, c.sw, c.sh, c.bw, c.bh);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

std::vector<BYTE> Bytes(CMemFile& f) {
  return std::vector<BYTE>(f.data(), f.data() + f.GetLength());
}

TEST(VorDIBFile, FourBitWriteAtOffset1078ReadsBackEqual) {
  VorDIB dib;
  dib.Attach(MakeDib(7, 5, 4), TRUE);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      // Two pixels share this byte: even x has the high half, odd x the low half. The other half
      // is masked and kept, or writing pixel 1 would erase pixel 0.
      BYTE* p = dib.GetPixelAddress(x, y);
      *p = BYTE((x & 1) ? (*p & 0xF0) | ((x + y) & 15) : (*p & 0x0F) | (((x + y) & 15) << 4));
    }
  CMemFile file;
  ASSERT_TRUE(dib.WriteToFile(&file));
  const std::vector<BYTE> bytes = Bytes(file);
  // 1078 is 14 bytes of file header, 40 of info header and room for 256 entries of 4 bytes, though
  // 4 bits use only 16. Seven pixels take 28 bits, so a row is 4 bytes.
  ASSERT_EQ(bytes.size(), 1078u + 4 * 5);
  DWORD offset;
  std::memcpy(&offset, &bytes[10], 4);
  EXPECT_EQ(offset, 1078u);
  for (size_t i = 54 + 16 * 4; i < 1078; ++i) ASSERT_EQ(bytes[i], 0) << i;  // 240 empty entries
  file.SeekToBegin();
  VorDIB back;
  ASSERT_TRUE(back.ReadFromFile(&file));
  ASSERT_EQ(back.ImageSize(), dib.ImageSize());
  EXPECT_EQ(std::memcmp(back.m_lpbi, dib.m_lpbi, dib.ImageSize()), 0);
}

TEST(VorDIBFile, Os2HeaderAndZeroImageSize) {
  // OS/2 core header, 1 bit, 3-byte colour entries, 2 x 4 pixels, pixels at an offset of their own.
  std::vector<BYTE> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 38, 0, 0, 0,
                         12, 0, 0, 0, 2, 0, 4, 0, 1, 0, 1, 0,
                         10, 20, 30, 200, 210, 220, 0, 0, 0, 0, 0, 0,
                         0x80, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Header and colours end at 14 + 12 + 2 * 3 = 32, yet the offset field says 38, so the reader
  // has to follow the field to find the pixels.
  CMemFile file(f.data(), f.size());
  VorDIB dib;
  ASSERT_TRUE(dib.ReadFromFile(&file));
  EXPECT_EQ(dib.m_lpbi->biSize, 40u);
  EXPECT_EQ(dib.m_lpbi->biCompression, 0u);
  EXPECT_EQ(dib.m_lpbi->biWidth, 2);
  // The 3-byte entries must be widened to 4 bytes each, or entry 1 would be read from the wrong
  // place.
  const RGBQUAD* t = DibColors(dib.m_lpbi);
  EXPECT_EQ(t[0].rgbBlue, 10);
  EXPECT_EQ(t[0].rgbRed, 30);
  EXPECT_EQ(t[1].rgbGreen, 210);
  EXPECT_EQ(*dib.GetPixelAddress(0, 3), 0x80);  // bottom row first
  EXPECT_EQ(*dib.GetPixelAddress(0, 2), 0x40);

  // A 40-byte header with biSizeImage 0 reads the rows its header gives.
  VorDIB src;
  src.Attach(MakeDib(3, 2, 24), TRUE);
  src.m_lpbi->biSizeImage = 0;
  CMemFile out;
  ASSERT_TRUE(src.WriteToFile(&out));
  out.SeekToBegin();
  VorDIB back;
  ASSERT_TRUE(back.ReadFromFile(&out));
  EXPECT_EQ(back.ImageSize(), 40u + 12u * 2u);

  // Damaged files change nothing.
  std::vector<BYTE> bad = f;
  bad[14] = 64;  // unsupported header size
  CMemFile badFile(bad.data(), bad.size());
  EXPECT_FALSE(back.ReadFromFile(&badFile));
  EXPECT_EQ(back.Width(), 3);
  // Four of the 54 bytes are missing, so header and colours are complete and only the last pixel
  // row falls short.
  std::vector<BYTE> cut(f.begin(), f.begin() + 50);
  CMemFile cutFile(cut.data(), cut.size());
  EXPECT_FALSE(back.ReadFromFile(&cutFile));
  EXPECT_EQ(back.Width(), 3);
}

TEST(VorDIBPixels, AddressesAndColours) {
  VorDIB dib;
  dib.Attach(MakeDib(4, 3, 8), TRUE);
  EXPECT_EQ(dib.GetPixelAddress(4, 0), nullptr);
  EXPECT_EQ(dib.GetPixelAddress(0, 3), nullptr);
  *dib.GetPixelAddress(1, 0) = 5;
  COLORREF c = 0;
  dib.GetPixelColor(1, 0, &c);
  EXPECT_EQ(c, RGB(5, 250, 15));
  EXPECT_EQ(dib.GetPixelAddress(1, 0), DIBBits(dib.m_lpbi) + 4 * 2 + 1);  // top row is stored last
}

// A 24-bit image with a border of one colour around a differing centre.
void Bordered(VorDIB& dib, int delta) {
  dib.Attach(MakeDib(6, 5, 24), TRUE);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      BYTE* p = dib.GetPixelAddress(x, y);
      p[0] = p[1] = p[2] = 100;
    }
  // Only green differs, in columns 2 to 3 and rows 1 to 3, which gives the 2 x 3 size expected
  // after the crop.
  for (int y = 1; y < 4; ++y)
    for (int x = 2; x < 4; ++x) dib.GetPixelAddress(x, y)[1] = BYTE(100 + delta);
}

TEST(VorDIBCrop, AutoCropSensitivity) {
  VorDIB removed, kept;
  Bordered(removed, 10);
  EXPECT_FALSE(removed.AutoCrop(10));  // a difference of exactly 10 is background: all of it
  EXPECT_EQ(removed.Width(), 6);
  Bordered(kept, 11);
  ASSERT_TRUE(kept.AutoCrop(10));
  EXPECT_EQ(kept.Width(), 2);
  EXPECT_EQ(kept.Height(), 3);
  EXPECT_EQ(kept.GetPixelAddress(0, 0)[1], 111);
}

TEST(VorDIBCrop, FourBitCropStartsAtTheByteHoldingTheLeftEdge) {
  VorDIB dib;
  dib.Attach(MakeDib(8, 2, 4), TRUE);
  for (int x = 0; x < 8; x += 2) *dib.GetPixelAddress(x, 0) = BYTE(x << 4 | (x + 1));
  const RECT rc{3, 0, 6, 1};
  VorDIB out;
  ASSERT_TRUE(dib.Crop(&rc, &out));
  EXPECT_EQ(out.Width(), 3);
  EXPECT_EQ(out.Height(), 1);
  // The left edge, 3, is the low half of the byte 0x23. The crop does not shift by half a byte, so
  // pixel 2 becomes the first pixel while the width stays 3.
  EXPECT_EQ(*out.GetPixelAddress(0, 0), 0x23);  // pixels 2 and 3
  EXPECT_EQ(dib.Width(), 8);                    // the source is untouched
  const RECT empty{2, 2, 2, 5};
  EXPECT_FALSE(dib.Crop(&empty, nullptr));
}

TEST(VorDIBPalette, MapToPaletteRemapsAndRecolours) {
  VorDIB dib;
  dib.Attach(MakeDib(2, 1, 4), TRUE);
  RGBQUAD* t = DibColors(dib.m_lpbi);
  // RGBQUAD lists blue first and PALETTEENTRY red first, so 250 in third place is red here, while
  // the palette's entry 0 is blue and its entry 1 red.
  t[1] = RGBQUAD{0, 0, 250, 0};  // nearly red
  t[2] = RGBQUAD{250, 0, 0, 0};  // nearly blue
  *dib.GetPixelAddress(0, 0) = 0x12;
  const PALETTEENTRY entries[3] = {{0, 0, 255, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}};
  std::vector<BYTE> lp = MakeLogPalette(entries, 3);
  CPalette pal;
  ASSERT_TRUE(pal.CreatePalette(AsLogPalette(lp)));
  ASSERT_TRUE(dib.MapToPalette(&pal, TRUE));
  EXPECT_EQ(*dib.GetPixelAddress(0, 0), 0x10);  // red -> 1, blue -> 0
  // t was taken before the mapping, so this also relies on the colour table being changed in
  // place.
  EXPECT_EQ(t[1].rgbRed, 255);
  EXPECT_EQ(t[3].rgbRed, 0);  // entries past the palette become black
  VorDIB deep;
  deep.Attach(MakeDib(2, 1, 24), TRUE);
  EXPECT_FALSE(deep.MapToPalette(&pal, TRUE));
}

TEST(VorDIBSerial, ImageOccupiesTheArchiveFromItsPosition) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar << DWORD(0xABCD1234);
    VorDIB dib;
    dib.Attach(MakeDib(3, 3, 8), TRUE);
    dib.Serialize(ar);
    ar << DWORD(77);
    ar.Close();
  }
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  DWORD tag = 0, after = 0;
  ar >> tag;
  VorDIB dib;
  dib.Serialize(ar);
  // The value stored behind the image comes out right only if loading consumed exactly the bytes
  // that storing wrote.
  ar >> after;
  EXPECT_EQ(tag, 0xABCD1234u);
  EXPECT_EQ(dib.Width(), 3);
  EXPECT_EQ(after, 77u);
}

}  // namespace
