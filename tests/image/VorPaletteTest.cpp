// VorPalette: palettes from images and the standard layout, identity palettes, the palette file.
#include <gtest/gtest.h>

#include <vector>

#include "DibFixtures.h"
#include "image/VorPalette.h"
#include "platform/Display.h"

namespace {

// Returns a copy, so a list taken before a change can be compared with one taken after it.
std::vector<PALETTEENTRY> EntriesOf(const CPalette& p) { return p.Entries(); }

// Compares the colour only. peFlags is left out, and tests that care about it check it separately.
bool Same(const PALETTEENTRY& e, int r, int g, int b) { return e.peRed == r && e.peGreen == g && e.peBlue == b; }

VorPalette Make(const std::vector<PALETTEENTRY>& entries) {
  std::vector<BYTE> buf = MakeLogPalette(entries.data(), entries.size());
  VorPalette p;
  EXPECT_TRUE(p.CreateFromLogPalette(AsLogPalette(buf)));
  return p;
}

TEST(VorPalette, FromImages) {
  // The flags that CreateFromDIB sets depend on the display depth, so the depth has to be set
  // before the call.
  CDisplay::Instance().SetBitsPerPixel(24);
  VorDIB deep;
  deep.Attach(MakeDib(2, 2, 24), TRUE);
  VorPalette p;
  EXPECT_FALSE(p.CreateFromDIB(&deep));
  VorDIB eight;
  eight.Attach(MakeDib(2, 2, 8), TRUE);
  ASSERT_TRUE(p.CreateFromDIB(&eight));
  ASSERT_EQ(p.GetEntryCount(), 256);
  EXPECT_EQ(p.Entries()[0].peFlags, 0);  // NUMCOLORS is -1 in true colour, so h = 0
  for (int i = 1; i < 256; ++i) ASSERT_EQ(p.Entries()[size_t(i)].peFlags, PC_NOCOLLAPSE) << i;
  EXPECT_TRUE(Same(p.Entries()[7], 7, 248, 21));  // MakeDib's table: blue 3i, green 255 - i, red i
  // Both displays fit the rule that entry i is flagged when h < i < 256 - h. Here h = 10 gives 11
  // to 245, so entry 10 is not flagged; h = 0 above gives 1 to 255.
  CDisplay::Instance().SetBitsPerPixel(8);
  ASSERT_TRUE(p.CreateFromDIB(&eight));
  EXPECT_EQ(p.Entries()[10].peFlags, 0);
  EXPECT_EQ(p.Entries()[11].peFlags, PC_NOCOLLAPSE);
  EXPECT_EQ(p.Entries()[245].peFlags, PC_NOCOLLAPSE);
  EXPECT_EQ(p.Entries()[246].peFlags, 0);
  CDisplay::Instance().SetBitsPerPixel(24);
}

TEST(VorPalette, StandardPaletteAndEntries) {
  VorPalette p;
  ASSERT_TRUE(p.CreateStandardPalette());
  const auto e = EntriesOf(p);
  ASSERT_EQ(e.size(), 256u);
  EXPECT_TRUE(Same(e[0], 0, 0, 0));
  EXPECT_TRUE(Same(e[255], 255, 255, 255));
  EXPECT_TRUE(Same(e[10], 1, 1, 1));
  EXPECT_TRUE(Same(e[11], 0, 0, 63));
  EXPECT_TRUE(Same(e[10 + 4], 0, 36, 0));
  // The samples fit a cube with blue running fastest, then green, then red. Entry 225 is 215
  // places after entry 10, and 215 = 6 * 32 + 5 * 4 + 3: red 6 is full, green 5 * 255 / 7 = 182
  // and blue 3 * 255 / 4 = 191.
  EXPECT_TRUE(Same(e[225], 255, 182, 191));
  // The greys rise by 12.75, cut to whole numbers: 12 at entry 226 and, twenty steps up from zero,
  // 255 at entry 245.
  EXPECT_TRUE(Same(e[226], 12, 12, 12));
  EXPECT_TRUE(Same(e[245], 255, 255, 255));
  EXPECT_EQ(e[100].peFlags, PC_NOCOLLAPSE);
  RGBQUAD* all = p.GetEntries(FALSE);
  EXPECT_EQ(all[254].rgbRed, e[254].peRed);
  // The last element is zero although the palette holds white at 255, so callers can't take that
  // colour from here.
  EXPECT_EQ(all[255].rgbRed, 0);
  EXPECT_EQ(all[255].rgbBlue, 0);
  // The array belongs to the caller and goes back through FreeEntries, once for each GetEntries
  // call.
  VorPalette::FreeEntries(all);
  RGBQUAD* middle = p.GetEntries(TRUE);
  EXPECT_EQ(middle[0].rgbRed, 1);  // entry 10
  EXPECT_EQ(middle[235].rgbRed, 255);
  // TRUE shifts the array by ten, so element 235 is entry 245, and from element 236 on nothing is
  // filled in.
  EXPECT_EQ(middle[236].rgbRed, 0);
  VorPalette::FreeEntries(middle);
}

TEST(VorPalette, IdentityTableLookup) {
  // 256 entries whose ends already hold a static layout: only the flags and the ends change.
  VorPalette std256;
  std256.CreateStandardPalette();
  std::vector<PALETTEENTRY> before = EntriesOf(std256);
  // Clearing the flags first means that those found afterwards were set by MakeIdentity.
  for (auto& x : before) x.peFlags = 0;
  VorPalette p = Make(before);
  ASSERT_TRUE(p.MakeIdentity(0));
  auto after = EntriesOf(p);
  for (int i = 10; i < 246; ++i) {
    ASSERT_TRUE(Same(after[size_t(i)], before[size_t(i)].peRed, before[size_t(i)].peGreen, before[size_t(i)].peBlue));
    ASSERT_EQ(after[size_t(i)].peFlags, PC_NOCOLLAPSE);
  }
  EXPECT_TRUE(Same(after[9], 166, 202, 240));
  EXPECT_TRUE(Same(after[246], 255, 251, 240));

  // 236 entries move up by ten and the palette keeps its size.
  std::vector<PALETTEENTRY> small(236);
  for (int i = 0; i < 236; ++i) small[size_t(i)] = {BYTE(i), 7, 9, 0};
  VorPalette q = Make(small);
  ASSERT_TRUE(q.MakeIdentity(0));
  after = EntriesOf(q);
  ASSERT_EQ(after.size(), 236u);
  EXPECT_TRUE(Same(after[0], 0, 0, 0));
  EXPECT_TRUE(Same(after[9], 166, 202, 240));
  EXPECT_TRUE(Same(after[10], 0, 7, 9));
  // Entry 235 now holds the old entry 225. The old entries 226 to 235 no longer fit and are lost.
  EXPECT_TRUE(Same(after[235], 225, 7, 9));
  EXPECT_FALSE(q.MakeIdentity(2));
}

TEST(VorPalette, IdentityPaletteManager) {
  CDisplay::Instance().SetBitsPerPixel(8);  // the style applies on a palette display
  std::vector<PALETTEENTRY> in;
  in.push_back({0, 0, 0, 0});        // a static colour: skipped
  in.push_back({10, 20, 30, 0});
  in.push_back({10, 20, 30, 0});     // a repeat: skipped
  in.push_back({255, 255, 255, 0});  // static: skipped
  in.push_back({40, 50, 60, 0});
  VorPalette p = Make(in);
  ASSERT_TRUE(p.MakeIdentity(1));
  const auto after = EntriesOf(p);
  ASSERT_EQ(after.size(), 256u);
  // Two of the five colours survive, and they are packed from entry 10 on in their original order,
  // with no gaps for the skipped ones.
  EXPECT_TRUE(Same(after[10], 10, 20, 30));
  EXPECT_TRUE(Same(after[11], 40, 50, 60));
  EXPECT_TRUE(Same(after[12], 0, 0, 0));  // fewer than 236 colours: the rest stays black
  EXPECT_EQ(after[12].peFlags, PC_NOCOLLAPSE);
  EXPECT_TRUE(Same(after[255], 255, 255, 255));
  CDisplay::Instance().SetBitsPerPixel(24);
}

TEST(VorPalette, FileRoundTripAndDamagedFiles) {
  std::vector<PALETTEENTRY> sixteen(16);
  // The flags alternate, so the round trip fails if the file drops the fourth byte of an entry.
  for (int i = 0; i < 16; ++i) sixteen[size_t(i)] = {BYTE(i * 16), BYTE(255 - i), BYTE(i), BYTE(i % 2 ? PC_NOCOLLAPSE : 0)};
  VorPalette p = Make(sixteen);
  CMemFile file;
  ASSERT_TRUE(p.WriteToFile(&file));
  // Points into the file's own buffer. It is used down to the end of the test, so nothing may be
  // written to the file in between.
  const BYTE* b = file.data();
  ASSERT_EQ(file.GetLength(), 24u + 64u);
  EXPECT_EQ(std::memcmp(b, "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(b + 8, "PAL data", 8), 0);
  DWORD chunk;
  std::memcpy(&chunk, b + 16, 4);
  // The chunk counts 4 bytes of version and entry count plus 16 * 4 bytes of entries. The 20 bytes
  // before them make up the 88 in total.
  EXPECT_EQ(chunk, 68u);
  file.SeekToBegin();
  VorPalette back;
  ASSERT_TRUE(back.ReadFromFile(&file));
  const auto e = EntriesOf(back);
  ASSERT_EQ(e.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(Same(e[size_t(i)], i * 16, 255 - i, i));
    EXPECT_EQ(e[size_t(i)].peFlags, sixteen[size_t(i)].peFlags);
  }

  // Another chunk before "data" is skipped.
  std::vector<BYTE> withJunk = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'P', 'A', 'L', ' ', 'j', 'u', 'n', 'k', 3, 0, 0, 0, 1, 2, 3, 0};
  // The extra chunk announces 3 bytes but takes 4, because RIFF chunks are padded to an even
  // length. A reader that skips just 3 would miss "data".
  withJunk.insert(withJunk.end(), b + 12, b + file.GetLength());
  // The RIFF size leaves out the first eight bytes, the tag and the size field itself.
  const DWORD riff = DWORD(withJunk.size() - 8);
  std::memcpy(&withJunk[4], &riff, 4);
  CMemFile junk(withJunk.data(), withJunk.size());
  VorPalette j;
  ASSERT_TRUE(j.ReadFromFile(&junk));
  EXPECT_EQ(j.GetEntryCount(), 16);

  // A data chunk announcing more entries than it holds fails, and the palette stays as it was.
  std::vector<BYTE> lying(b, b + file.GetLength());
  // Byte 22 is the low byte of the entry count, at 12 + 8 + 2. It now says 17, while the chunk
  // still has room for 16.
  lying[22] = 17;
  CMemFile lie(lying.data(), lying.size());
  EXPECT_FALSE(back.ReadFromFile(&lie));
  EXPECT_EQ(back.GetEntryCount(), 16);
  // Thirty bytes end in the middle of the second entry: 24 of headers, then 6 of the 64 entry
  // bytes.
  std::vector<BYTE> cut(b, b + 30);
  CMemFile short_(cut.data(), cut.size());
  EXPECT_FALSE(back.ReadFromFile(&short_));
  std::vector<BYTE> noPal = lying;
  noPal[8] = 'X';
  CMemFile other(noPal.data(), noPal.size());
  EXPECT_FALSE(back.ReadFromFile(&other));
}

}  // namespace
