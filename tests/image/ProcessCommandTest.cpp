// The processing command: the depth table of every operation code, the VGA promotion, identity
// palettes, palette files, statuses and who owns which block.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "image/DibFixtures.h"
#include "image/ProcessCommand.h"
#include "image/VorDIB.h"
#include "image/VorPalette.h"
#include "platform/File.h"
#include "platform/Memory.h"

namespace {

struct Colour {
  int r, g, b;
  bool operator==(const Colour&) const = default;
  bool operator<(const Colour& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};

// The colour of every pixel, top row first, for the depths a packed DIB holds.
std::vector<Colour> Colours(const BITMAPINFOHEADER* p) {
  const int w = p->biWidth, h = std::abs(p->biHeight), bits = p->biBitCount;
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(p) + p->biSize);
  const BYTE* px = DIBBits(p);
  const size_t stride = DIBRowBytes(p);
  std::vector<Colour> out;
  for (int y = 0; y < h; ++y) {
    const BYTE* row = px + size_t(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      int index = 0;
      switch (bits) {
        case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
        case 4: index = x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4; break;
        case 8: index = row[x]; break;
        case 16: {
          const int v = row[2 * x] | row[2 * x + 1] << 8;
          out.push_back({(v >> 10 & 31) << 3, (v >> 5 & 31) << 3, (v & 31) << 3});
          continue;
        }
        default: out.push_back({row[3 * x + 2], row[3 * x + 1], row[3 * x]}); continue;
      }
      out.push_back({table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue});
    }
  }
  return out;
}

// A test image: every palette entry different, pixels using many of them; 24 bits a smooth picture.
BITMAPINFOHEADER* MakeSource(int bits, int width = 23, int height = 17) {
  BITMAPINFOHEADER* p = MakeDib(width, height, bits);
  RGBQUAD* table = DibColors(p);
  if (bits == 1) {
    table[0] = {0, 0, 0, 0};
    table[1] = {255, 255, 255, 0};
  }
  BYTE* px = DIBBits(p);
  const size_t stride = DIBRowBytes(p);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      BYTE* row = px + size_t(y) * stride;
      const int v = x * 7 + y * 13;
      switch (bits) {
        case 1: row[x / 8] |= BYTE((v / 5 % 2) << (7 - x % 8)); break;
        case 4: row[x / 2] |= BYTE(x % 2 ? v % 16 : (v % 16) << 4); break;
        case 8: row[x] = BYTE(v % 200); break;
        case 16: row[2 * x] = BYTE(v), row[2 * x + 1] = BYTE((v >> 3) & 0x7F); break;
        default: row[3 * x] = BYTE(x * 11), row[3 * x + 1] = BYTE(y * 15), row[3 * x + 2] = BYTE(v); break;
      }
    }
  return p;
}

BITMAPINFOHEADER* CopyDib(const BITMAPINFOHEADER* p) {
  const size_t size = GlobalSize(GlobalHandle(p));
  auto* copy = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, size)));
  std::memcpy(copy, p, size);
  return copy;
}

bool IsLiveBlock(const void* p) { return GlobalHandle(p) != nullptr; }

// What a run must give: a depth and size, or a failure status.
struct DepthCase {
  int op;
  int bits;
  int wantBits;      // 0: the run fails with wantStatus
  int wantStatus;
  bool sameColours;  // every pixel keeps its colour
  bool swapsSize;    // rotation by 90 or 270
};

constexpr DepthCase kDepthTable[] = {
    {0, 24, 24, 0, false, true},   {1, 8, 8, 0, false, false},   {2, 4, 4, 0, false, true},
    {3, 1, 1, 0, false, false},    {4, 16, 16, 0, false, false},
    {6, 24, 1, 0, false, false},   {7, 8, 1, 0, false, false},   {8, 4, 1, 0, false, false},
    {6, 1, 1, 0, true, false},     {7, 1, 1, 0, true, false},    {8, 1, 1, 0, true, false},
    {9, 24, 4, 0, false, false},   {10, 8, 4, 0, false, false},  {11, 24, 4, 0, false, false},
    {12, 8, 4, 0, false, false},   {9, 1, 4, 0, true, false},    {10, 1, 4, 0, true, false},
    {11, 1, 4, 0, true, false},    {12, 1, 4, 0, true, false},
    {13, 24, 8, 0, false, false},  {14, 24, 8, 0, false, false}, {15, 24, 8, 0, false, false},
    {16, 24, 8, 0, false, false},  {13, 8, 8, 0, false, false},
    {13, 4, 8, 0, true, false},    {14, 4, 8, 0, true, false},   {15, 4, 8, 0, true, false},
    {16, 4, 8, 0, true, false},    {21, 4, 8, 0, true, false},   {13, 1, 8, 0, true, false},
    {17, 1, 1, 0, true, false},    {17, 24, 24, 0, true, false}, {23, 8, 8, 0, true, false},
    {99, 4, 4, 0, true, false},    {-1, 24, 24, 0, true, false},
    {18, 4, 0, -100, false, false}, {18, 24, 0, -100, false, false}, {18, 16, 0, -100, false, false},
    {19, 4, 0, -100, false, false},
    {20, 1, 4, 0, true, false},    {20, 4, 4, 0, true, false},   {20, 8, 8, 0, true, false},
    {21, 1, 8, 0, true, false},    {21, 8, 8, 0, true, false},   {21, 24, 24, 0, true, false},
    {22, 1, 24, 0, true, false},   {22, 4, 24, 0, true, false},  {22, 8, 24, 0, true, false},
    {22, 24, 24, 0, true, false},
};

TEST(ProcessCommand, DepthTableOfEveryOperation) {
  for (const DepthCase& c : kDepthTable) {
    for (BOOL adopt : {TRUE, FALSE}) {
      SCOPED_TRACE(testing::Message() << "op " << c.op << " on " << c.bits << " bits, adopt " << adopt);
      BITMAPINFOHEADER* src = MakeSource(c.bits);
      BITMAPINFOHEADER* before = CopyDib(src);
      CProcessCommand cmd;
      cmd.m_lpSource = src;
      cmd.m_bAdoptSource = adopt;
      cmd.m_nOperation = c.op;
      cmd.m_strPaletteFile = "unused.pal";
      const BOOL ok = cmd.Execute();
      EXPECT_EQ(cmd.m_nImage, -1);
      if (c.wantBits == 0) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(cmd.m_nStatus, c.wantStatus);
        EXPECT_EQ(cmd.m_lpResult, nullptr);
      } else {
        ASSERT_TRUE(ok) << "status " << cmd.m_nStatus;
        EXPECT_GE(cmd.m_nStatus, 0);
        ASSERT_NE(cmd.m_lpResult, nullptr);
        // Library operations always hand back a new block the caller owns.
        EXPECT_NE(cmd.m_lpResult, src);
        EXPECT_TRUE(IsLiveBlock(cmd.m_lpResult));
        EXPECT_EQ(cmd.m_lpResult->biBitCount, c.wantBits);
        EXPECT_EQ(cmd.m_lpResult->biWidth, c.swapsSize ? src->biHeight : src->biWidth);
        EXPECT_EQ(cmd.m_lpResult->biHeight, c.swapsSize ? src->biWidth : src->biHeight);
        if (c.sameColours) {
          EXPECT_EQ(Colours(cmd.m_lpResult), Colours(src));
        }
        FreeDIB(cmd.m_lpResult);
      }
      // The source is never changed, freed or taken over by a library operation.
      EXPECT_TRUE(IsLiveBlock(src));
      EXPECT_EQ(std::memcmp(src, before, GlobalSize(GlobalHandle(src))), 0);
      FreeDIB(before);
      FreeDIB(src);
    }
  }
}

TEST(ProcessCommand, GeometryMovesPixels) {
  BITMAPINFOHEADER* src = MakeSource(24, 4, 3);
  const std::vector<Colour> in = Colours(src);
  struct Case {
    int op;
    int w, h;
    // Source pixel (x, y) for result pixel (x, y).
    int (*sx)(int x, int y);
    int (*sy)(int x, int y);
  };
  const Case cases[] = {
      {0, 3, 4, [](int, int y) { return y; }, [](int x, int) { return 2 - x; }},
      {1, 4, 3, [](int x, int) { return 3 - x; }, [](int, int y) { return 2 - y; }},
      {2, 3, 4, [](int, int y) { return 3 - y; }, [](int x, int) { return x; }},
      {3, 4, 3, [](int x, int) { return 3 - x; }, [](int, int y) { return y; }},
      {4, 4, 3, [](int x, int) { return x; }, [](int, int y) { return 2 - y; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    CProcessCommand cmd;
    cmd.m_lpSource = src;
    cmd.m_nOperation = c.op;
    ASSERT_TRUE(cmd.Execute());
    ASSERT_EQ(cmd.m_lpResult->biWidth, c.w);
    ASSERT_EQ(cmd.m_lpResult->biHeight, c.h);
    const std::vector<Colour> out = Colours(cmd.m_lpResult);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) EXPECT_EQ(out[size_t(y * c.w + x)], in[size_t(c.sy(x, y) * 4 + c.sx(x, y))]);
    FreeDIB(cmd.m_lpResult);
  }
  FreeDIB(src);
}

TEST(ProcessCommand, InPlaceFlipsGiveTheSourceBlockFlipped) {
  // With m_bInPlace, 1, 3 and 4 change the source where it lies and give it as the result, with the
  // pixels the operation gives aside; a block the library cannot refer to (a short colour table) is
  // copied, and the flipped copy is the result while the source stays as it was.
  for (int bits : {1, 4, 8, 24}) {
    for (int op : {kOpRotate180, kOpFlipHorizontal, kOpFlipVertical}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, operation " << op);
      BITMAPINFOHEADER* src = MakeSource(bits, 13, 5);
      CProcessCommand aside;
      aside.m_lpSource = src;
      aside.m_nOperation = op;
      ASSERT_TRUE(aside.Execute());
      ASSERT_NE(aside.m_lpResult, src);
      const std::vector<Colour> want = Colours(aside.m_lpResult);
      FreeDIB(aside.m_lpResult);

      CProcessCommand inPlace;
      inPlace.m_lpSource = src;
      inPlace.m_nOperation = op;
      inPlace.m_bInPlace = TRUE;
      ASSERT_TRUE(inPlace.Execute()) << inPlace.m_nStatus;
      EXPECT_EQ(inPlace.m_lpResult, src);
      EXPECT_EQ(Colours(src), want);
      FreeDIB(src);
    }
  }
  // 24 bits with a colour table of four entries before the pixels: not the library's form.
  BITMAPINFOHEADER* plain = MakeSource(24, 13, 5);
  const size_t pixels = size_t(DIBRowBytes(plain)) * 5;
  auto* src = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, 40 + 16 + pixels)));
  *src = *plain;
  src->biClrUsed = 4;
  std::memcpy(reinterpret_cast<BYTE*>(src) + 56, DIBBits(plain), pixels);
  FreeDIB(plain);
  const std::vector<Colour> before = Colours(src);
  CProcessCommand copy;
  copy.m_lpSource = src;
  copy.m_nOperation = kOpFlipVertical;
  copy.m_bInPlace = TRUE;
  ASSERT_TRUE(copy.Execute()) << copy.m_nStatus;
  ASSERT_NE(copy.m_lpResult, src);
  EXPECT_EQ(Colours(src), before);
  const std::vector<Colour> flipped = Colours(copy.m_lpResult);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) EXPECT_EQ(flipped[size_t(y * 13 + x)], before[size_t((4 - y) * 13 + x)]);
  FreeDIB(copy.m_lpResult);
  FreeDIB(src);
}

TEST(ProcessCommand, DiffuseReachesTheOptimisingReductions) {
  // 12, 14, 15 and 16 give other pixels with m_bDiffuse, their mean error over 4 x 4 blocks lower; the
  // grey scale (13) has no error to spread and stays the same.
  BITMAPINFOHEADER* src = MakeSource(24, 96, 64);
  const std::vector<Colour> in = Colours(src);
  auto blockError = [&](const std::vector<Colour>& out) {
    double sum = 0;
    for (int by = 0; by < 64; by += 4)
      for (int bx = 0; bx < 96; bx += 4) {
        int d[3] = {0, 0, 0};
        for (int y = by; y < by + 4; ++y)
          for (int x = bx; x < bx + 4; ++x) {
            const Colour a = in[size_t(y * 96 + x)], b = out[size_t(y * 96 + x)];
            d[0] += a.r - b.r, d[1] += a.g - b.g, d[2] += a.b - b.b;
          }
        for (int c : d) sum += double(c) * c / 256;
      }
    return sum;
  };
  for (int op : {kOp16Octree, kOp256GrayScale, kOp256Popularity, kOp256MedianCut, kOp256Octree}) {
    SCOPED_TRACE(op);
    std::vector<Colour> out[2];
    for (int diffuse = 0; diffuse < 2; ++diffuse) {
      CProcessCommand cmd;
      cmd.m_lpSource = src;
      cmd.m_nOperation = op;
      cmd.m_bDiffuse = diffuse;
      ASSERT_TRUE(cmd.Execute()) << cmd.m_nStatus;
      out[diffuse] = Colours(cmd.m_lpResult);
      FreeDIB(cmd.m_lpResult);
    }
    if (op == kOp256GrayScale) {
      EXPECT_EQ(out[0], out[1]);
      continue;
    }
    EXPECT_NE(out[0], out[1]);
    EXPECT_LT(blockError(out[1]), blockError(out[0]));
  }
  FreeDIB(src);
}

TEST(ProcessCommand, ResizeTakesTheSizeAtEveryDepth) {
  for (int bits : {1, 4, 8, 16, 24}) {
    SCOPED_TRACE(bits);
    BITMAPINFOHEADER* src = MakeSource(bits);
    CProcessCommand cmd;
    cmd.m_lpSource = src;
    cmd.m_nOperation = kOpResize;
    cmd.m_nWidth = 40;
    cmd.m_nHeight = 9;
    ASSERT_TRUE(cmd.Execute()) << cmd.m_nStatus;
    EXPECT_EQ(cmd.m_lpResult->biWidth, 40);
    EXPECT_EQ(cmd.m_lpResult->biHeight, 9);
    EXPECT_EQ(cmd.m_lpResult->biBitCount, bits);
    FreeDIB(cmd.m_lpResult);
    FreeDIB(src);
  }
}

TEST(ProcessCommand, SixteenColourPromotionOfMonochromeGivesTheVgaTable) {
  constexpr std::array<Colour, 16> kVga = {{{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                            {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                            {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}}};
  for (int op : {kOp16Pattern, kOp16ColorPromotion}) {
    SCOPED_TRACE(op);
    BITMAPINFOHEADER* src = MakeSource(1);
    CProcessCommand cmd;
    cmd.m_lpSource = src;
    cmd.m_nOperation = op;
    ASSERT_TRUE(cmd.Execute());
    ASSERT_EQ(cmd.m_lpResult->biBitCount, 4);
    const RGBQUAD* table = DibColors(cmd.m_lpResult);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ((Colour{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue}), kVga[size_t(i)]) << i;
    EXPECT_EQ(Colours(cmd.m_lpResult), Colours(src));
    FreeDIB(cmd.m_lpResult);
    FreeDIB(src);
  }
}

TEST(ProcessCommand, WithoutASourceOrWithAnOpenImageIsMinusEight) {
  CProcessCommand cmd;
  cmd.m_nOperation = kOpNone;
  EXPECT_FALSE(cmd.Execute());
  EXPECT_EQ(cmd.m_nStatus, kStatusNoSource);
  EXPECT_EQ(cmd.m_lpResult, nullptr);

  BITMAPINFOHEADER* src = MakeSource(8);
  cmd.m_lpSource = src;
  cmd.m_nImage = 5;  // a library image still open from elsewhere
  EXPECT_FALSE(cmd.Execute());
  EXPECT_EQ(cmd.m_nStatus, kStatusNoSource);
  EXPECT_EQ(cmd.m_nImage, 5);
  FreeDIB(src);
}

TEST(ProcessCommand, IdentityPaletteWorksOnTheSourceAndKeepsColours) {
  BITMAPINFOHEADER* src = MakeSource(8);  // pixels use entries 0-199, all distinct colours
  const std::vector<Colour> before = Colours(src);
  CProcessCommand cmd;
  cmd.m_lpSource = src;
  cmd.m_nOperation = kOpIdentityPalette;
  cmd.m_nIdentityStyle = 0;
  ASSERT_TRUE(cmd.Execute()) << cmd.m_nStatus;
  EXPECT_EQ(cmd.m_lpResult, src);
  EXPECT_EQ(Colours(src), before);
  const RGBQUAD* table = DibColors(src);
  for (int k = 0; k < 20; ++k) {
    const int slot = k < 10 ? k : 236 + k;
    const PALETTEENTRY& want = kReferenceStaticColours[k];
    EXPECT_EQ((Colour{table[slot].rgbRed, table[slot].rgbGreen, table[slot].rgbBlue}),
              (Colour{want.peRed, want.peGreen, want.peBlue}))
        << slot;
  }

  // A style that is neither 0 nor 1 makes no identity palette and leaves the image alone.
  BITMAPINFOHEADER* copy = CopyDib(src);
  cmd.m_nIdentityStyle = 7;
  EXPECT_FALSE(cmd.Execute());
  EXPECT_EQ(cmd.m_nStatus, -100);
  EXPECT_EQ(std::memcmp(src, copy, GlobalSize(GlobalHandle(src))), 0);
  FreeDIB(copy);
  FreeDIB(src);
}

class PaletteFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/tessaran-pal-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    // A palette whose middle 236 entries are a spread of colours, distinct from the statics.
    std::vector<BYTE> buf = MakeLogPalette(nullptr, 256);
    LOGPALETTE* lp = AsLogPalette(buf);
    for (int i = 0; i < 256; ++i)
      lp->palPalEntry[i] = {BYTE(i * 37 % 251), BYTE(i * 91 % 253), BYTE(255 - i), PC_NOCOLLAPSE};
    palette_.CreateFromLogPalette(lp);
    path_ = dir_ + "/test.pal";
    CFile f;
    ASSERT_TRUE(f.Open(path_, CFile::modeCreate | CFile::modeReadWrite));
    ASSERT_TRUE(palette_.WriteToFile(&f));
    f.Close();
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::set<Colour> Middle() const {
    std::set<Colour> s;
    for (int i = 10; i < 246; ++i) {
      const PALETTEENTRY& e = palette_.Entries()[size_t(i)];
      s.insert({e.peRed, e.peGreen, e.peBlue});
    }
    return s;
  }
  // The colour table holds the palette's colours.
  void ExpectPaletteTable(const BITMAPINFOHEADER* p) {
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(p + 1);
    for (int i = 0; i < 256; ++i) {
      const PALETTEENTRY& e = palette_.Entries()[size_t(i)];
      ASSERT_EQ((Colour{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue}), (Colour{e.peRed, e.peGreen, e.peBlue}))
          << i;
    }
  }

  std::string dir_, path_;
  VorPalette palette_;
};

TEST_F(PaletteFileTest, DitherGoesThroughTrueColourOntoTheMiddleColours) {
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    BITMAPINFOHEADER* src = MakeSource(bits, 40, 30);
    CProcessCommand cmd;
    cmd.m_lpSource = src;
    cmd.m_nOperation = kOpApplyPaletteFile;
    cmd.m_strPaletteFile = path_;
    cmd.m_bDither = TRUE;
    ASSERT_TRUE(cmd.Execute()) << cmd.m_nStatus;
    ASSERT_NE(cmd.m_lpResult, src);
    EXPECT_EQ(cmd.m_lpResult->biBitCount, 8);
    ExpectPaletteTable(cmd.m_lpResult);
    const std::set<Colour> middle = Middle();
    std::set<Colour> used;
    for (const Colour& c : Colours(cmd.m_lpResult)) {
      EXPECT_TRUE(middle.count(c)) << c.r << "," << c.g << "," << c.b;
      used.insert(c);
    }
    EXPECT_LE(used.size(), 236u);
    EXPECT_GT(used.size(), 20u);
    FreeDIB(cmd.m_lpResult);
    FreeDIB(src);
  }
}

TEST_F(PaletteFileTest, WithoutDitherEightBitsAreMappedInPlaceAndDeeperOnesReduced) {
  for (int bits : {8, 16, 24}) {
    SCOPED_TRACE(bits);
    BITMAPINFOHEADER* src = MakeSource(bits, 40, 30);
    CProcessCommand cmd;
    cmd.m_lpSource = src;
    cmd.m_nOperation = kOpApplyPaletteFile;
    cmd.m_strPaletteFile = path_;
    ASSERT_TRUE(cmd.Execute()) << cmd.m_nStatus;
    EXPECT_EQ(cmd.m_lpResult == src, bits == 8);
    EXPECT_EQ(cmd.m_lpResult->biBitCount, 8);
    ExpectPaletteTable(cmd.m_lpResult);
    if (cmd.m_lpResult != src) FreeDIB(cmd.m_lpResult);
    FreeDIB(src);
  }
}

TEST_F(PaletteFileTest, BadPathsAndDepthsFailAndLeaveTheImage) {
  const std::string damaged = dir_ + "/damaged.pal";
  {
    CFile f;
    ASSERT_TRUE(f.Open(damaged, CFile::modeCreate | CFile::modeReadWrite));
    f.Write("RIFF\x04\0\0\0PAL ", 12);
    f.Close();
  }
  struct Case {
    std::string path;
    int bits;
    int status;
  } cases[] = {
      {"", 8, -100},
      {path_, 4, -100},
      {path_, 1, -100},
      {dir_ + "/missing.pal", 8, -2},
      {damaged, 24, -3},
  };
  for (const Case& c : cases) {
    for (BOOL dither : {FALSE, TRUE}) {
      SCOPED_TRACE(c.path + " " + std::to_string(c.bits) + " dither " + std::to_string(dither));
      BITMAPINFOHEADER* src = MakeSource(c.bits);
      BITMAPINFOHEADER* before = CopyDib(src);
      CProcessCommand cmd;
      cmd.m_lpSource = src;
      cmd.m_nOperation = kOpApplyPaletteFile;
      cmd.m_strPaletteFile = c.path;
      cmd.m_bDither = dither;
      EXPECT_FALSE(cmd.Execute());
      EXPECT_EQ(cmd.m_nStatus, c.status);
      EXPECT_EQ(cmd.m_lpResult, nullptr);
      EXPECT_EQ(std::memcmp(src, before, GlobalSize(GlobalHandle(src))), 0);
      FreeDIB(before);
      FreeDIB(src);
    }
  }
}

}  // namespace
