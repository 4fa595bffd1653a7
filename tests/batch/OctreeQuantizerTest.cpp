// The common palette's octree: exact colours, counts over several images, the leaf limit with
// averaged merges, the way of pure colours, the merge's tie rule, the pixel readers of every depth, and
// the quick way through an image against the plain pixel-by-pixel one.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "batch/OctreeQuantizer.h"
#include "image/DibFixtures.h"
#include "image/VorDIB.h"
#include "platform/Memory.h"

namespace {

// Builds small images with known pixels, feeds them to an octree quantizer and checks the tree,
// its leaf count and leaf level, and the finished palette. Images come from TrueColourImage or
// Photo or are filled by hand; StartTree has to come before AddImage, and BuildPalette after the
// last image. TestQuantizer opens up single-colour adding and merging, can force the
// pixel-by-pixel row reader and can make node creation fail. SameTree, EndOf and CountLeaves walk
// the nodes independently, so the quantizer's own counters are checked against the tree itself.
COLORREF Rgb(int r, int g, int b) { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }

class TestQuantizer : public CDibQuantizer {
 public:
  using COctreeQuantizer::AddColor;
  using COctreeQuantizer::Reduce;

  // The reader of single pixels instead of the row reader.
  bool perPixel = false;
  // Nodes made before allocation fails; -1 never fails.
  int nodesLeft = -1;

  // The plain way: every pixel in memory order through AddColor, merging whenever the limit is passed.
  void AddPlain(const BITMAPINFOHEADER* dib) {
    const int w = dib->biWidth, h = dib->biHeight;
    // The colour table starts right behind the header, whose length is biSize. A 24-bit image
    // never reads it.
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize);
    const BYTE* bits = DIBBits(dib);
    const DWORD stride = DIBRowBytes(dib);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Rows are stepped by the stride, not by the width, because each DIB row is padded to a
        // multiple of four bytes.
        const BYTE* p = bits + size_t(y) * stride;
        COLORREF c = 0;
        if (dib->biBitCount == 24) {
          c = Rgb(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
        } else {
          // Every depth but 24 is taken as one index byte per pixel, so the method suits 8-bit and
          // 24-bit images and no others.
          const RGBQUAD& q = table[p[x]];
          c = Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        ASSERT_TRUE(AddColor(c));
        // One merge after a pixel has to bring the tree back to the limit; the assertion that
        // follows fails if it does not.
        if (LeafCount() > kMaxLeaves) Reduce();
        ASSERT_LE(LeafCount(), kMaxLeaves);
      }
  }

 protected:
  void ReadRow(int y, COLORREF* out) override {
    if (perPixel)
      COctreeQuantizer::ReadRow(y, out);
    else
      CDibQuantizer::ReadRow(y, out);
  }
  COctreeNode* NewNode(int level, BOOL leaf) override {
    // Zero acts as a failed allocation, and a positive budget drops by one per node. The value -1
    // passes both tests unchanged, so it never runs out.
    if (nodesLeft == 0) return nullptr;
    if (nodesLeft > 0) --nodesLeft;
    return CDibQuantizer::NewNode(level, leaf);
  }
};

struct DibDeleter {
  void operator()(BITMAPINFOHEADER* p) const { FreeDIB(p); }
};
using Dib = std::unique_ptr<BITMAPINFOHEADER, DibDeleter>;

// A 24-bit image with these colours, pixel after pixel in memory order.
Dib TrueColourImage(const std::vector<COLORREF>& pixels, int width) {
  // The number of pixels must be a multiple of the width. The division rounds down, and a partial
  // last row would be written behind the image.
  const int height = int(pixels.size()) / width;
  Dib dib(MakeDib(width, height, 24));
  BYTE* bits = DIBBits(dib.get());
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Pixel i lies in row i / width and column i % width. With width 3 and rows of 12 bytes, pixel
    // 4 starts at 1 * 12 + 1 * 3 = 15.
    BYTE* p = bits + size_t(i / size_t(width)) * DIBRowBytes(dib.get()) + (i % size_t(width)) * 3;
    // DIB pixels hold blue first, while a COLORREF has red in its lowest byte, so the bytes are
    // stored in reverse.
    p[0] = BYTE(pixels[i] >> 16), p[1] = BYTE(pixels[i] >> 8), p[2] = BYTE(pixels[i]);
  }
  return dib;
}

// A smooth picture with noise: many colours, so many merges and a falling leaf level.
Dib Photo(int width, int height, unsigned seed) {
  std::vector<COLORREF> px;
  // A fixed start value makes the picture the same on every run, so two quantizers or two readers
  // can be compared on it. The generator would stay at zero once it got there, so the start must
  // not be zero.
  uint32_t s = 2463534242u + seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      s ^= s << 13, s ^= s >> 17, s ^= s << 5;
      // The noise runs from -16 to 15. Red gets it added and green gets it subtracted, so
      // neighbouring pixels scatter in colour and not just in brightness; the clamp keeps the sums
      // within a byte.
      const int n = int(s & 31) - 16;
      auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
      px.push_back(
          Rgb(clamp(x * 255 / width + n), clamp(y * 255 / height - n), clamp((x + y + int(seed) * 40) % 256 + n / 2)));
    }
  return TrueColourImage(px, width);
}

// Returns the unused entries too, so callers can check that those are black.
std::vector<COLORREF> PaletteColours(const COctreeQuantizer& q) {
  std::vector<COLORREF> out;
  const LOGPALETTE* lp = q.Palette();
  for (int i = 0; i < lp->palNumEntries; ++i) {
    const PALETTEENTRY& e = lp->palPalEntry[i];
    out.push_back(Rgb(e.peRed, e.peGreen, e.peBlue));
  }
  return out;
}

::testing::AssertionResult SameTree(const COctreeNode* a, const COctreeNode* b, int scale = 1) {
  // Two missing nodes are equal, which ends the recursion; one missing node is a difference in
  // shape.
  if (!a || !b) return a == b ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "one side missing";
  // The counts and sums of a are multiplied by scale before they are compared with b, so the tree
  // with fewer pixels must come first. Level, flags and child count have to match unscaled.
  if (a->m_nLevel != b->m_nLevel || a->m_bLeaf != b->m_bLeaf || a->m_bListed != b->m_bListed ||
      a->m_nChildCount != b->m_nChildCount || a->m_nPixelCount * uint64_t(scale) != b->m_nPixelCount ||
      a->m_nRedSum * uint64_t(scale) != b->m_nRedSum || a->m_nGreenSum * uint64_t(scale) != b->m_nGreenSum ||
      a->m_nBlueSum * uint64_t(scale) != b->m_nBlueSum)
    return ::testing::AssertionFailure() << "nodes differ at level " << a->m_nLevel << ": count " << a->m_nPixelCount
                                         << " vs " << b->m_nPixelCount;
  // Each return on the way up appends its child index, so a failure message lists the path from
  // the differing node back to the root.
  for (int i = 0; i < 8; ++i)
    if (auto r = SameTree(a->m_pChild[i], b->m_pChild[i], scale); !r) return r << " (child " << i << ")";
  return ::testing::AssertionSuccess();
}

// The node a colour ends at: the first leaf or node at the leaf level on its way down.
const COctreeNode* EndOf(const COctreeQuantizer& q, COLORREF c) {
  const COctreeNode* n = q.Root();
  // The level test is needed besides the leaf flag: once merges have raised the leaf level, a node
  // there can still have children although colours now end at it.
  while (n && !n->m_bLeaf && n->m_nLevel < q.LeafLevel()) {
    // Level 0 looks at bit 7 and level 7 at bit 0. The index takes red as 4, green as 2 and blue
    // as 1: Rgb(64, 64, 255) goes to child 1 at the root and, with bit 6 set in all three, to
    // child 7 below it.
    const int s = 7 - n->m_nLevel;
    n = n->m_pChild[((c >> s) & 1) << 2 | ((c >> (8 + s)) & 1) << 1 | ((c >> (16 + s)) & 1)];
  }
  return n;
}

int CountLeaves(const COctreeNode* n) {
  if (!n) return 0;
  // The walk goes on below a leaf, so a merge that left children hanging would show up as a count
  // that is too high.
  int k = n->m_bLeaf ? 1 : 0;
  for (const COctreeNode* c : n->m_pChild) k += CountLeaves(c);
  return k;
}

TEST(OctreeQuantizer, ThreeColoursComeOutExactlyAndTheRestIsBlack) {
  const COLORREF a = Rgb(250, 10, 3), b = Rgb(7, 200, 99), c = Rgb(64, 64, 255);
  Dib dib = TrueColourImage({a, b, b, c, a, a}, 3);
  CDibQuantizer q;
  ASSERT_TRUE(q.StartTree());
  ASSERT_TRUE(q.AddImage(dib.get(), TRUE));
  q.BuildPalette();
  EXPECT_EQ(q.LeafCount(), 3);
  EXPECT_EQ(q.PaletteCount(), 3);
  const std::vector<COLORREF> pal = PaletteColours(q);
  ASSERT_EQ(pal.size(), 256u);
  EXPECT_EQ(std::set<COLORREF>(pal.begin(), pal.begin() + 3), (std::set<COLORREF>{a, b, c}));
  for (size_t i = 3; i < pal.size(); ++i) EXPECT_EQ(pal[i], 0u) << i;
  // Windows expects the version 0x300 in a LOGPALETTE.
  EXPECT_EQ(q.Palette()->palVersion, 0x300);
  EXPECT_EQ(q.Root()->m_nPixelCount, 6u);
  // Depth first by child index: at the root c goes to 1, b to 2, a to 4.
  EXPECT_EQ(pal[0], c);
  EXPECT_EQ(pal[1], b);
  EXPECT_EQ(pal[2], a);
}

TEST(OctreeQuantizer, TwoImagesOfTheSameColoursGiveThePaletteOfOneWithTheCountsDoubled) {
  struct Case {
    const char* name;
    Dib image;
    bool wholeTreeDoubles;  // without merges every node's count doubles, not only the ends'
  };
  Case cases[] = {{"three colours", TrueColourImage({Rgb(1, 2, 3), Rgb(200, 100, 50), Rgb(1, 2, 3)}, 3), true},
                  {"a photograph with merges", Photo(90, 70, 3), false}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same picture goes once into one tree and twice into the other. The second pass brings no
    // new colour, so it must not change the number of leaves.
    CDibQuantizer once, twice;
    ASSERT_TRUE(once.StartTree());
    ASSERT_TRUE(twice.StartTree());
    ASSERT_TRUE(once.AddImage(c.image.get()));
    ASSERT_TRUE(twice.AddImage(c.image.get()));
    ASSERT_TRUE(twice.AddImage(c.image.get()));
    // After merges the second pass can stop higher up than the first did, leaving the counts
    // further down as they were. A node-by-node comparison therefore holds only for the case
    // without merges.
    if (c.wholeTreeDoubles) {
      EXPECT_TRUE(SameTree(once.Root(), twice.Root(), 2));
    }
    EXPECT_EQ(twice.Root()->m_nPixelCount, 2 * once.Root()->m_nPixelCount);
    EXPECT_EQ(twice.Root()->m_nBlueSum, 2 * once.Root()->m_nBlueSum);
    EXPECT_EQ(twice.LeafCount(), once.LeafCount());
    once.BuildPalette();
    twice.BuildPalette();
    // Doubling both sum and count leaves an integer average alone: 7 / 2 and 14 / 4 both give 3.
    EXPECT_EQ(PaletteColours(once), PaletteColours(twice));
  }
}

TEST(OctreeQuantizer, ThreeHundredColoursEndInAtMost250LeavesOfAveragedColours) {
  std::vector<COLORREF> px;
  // The i / 7 term keeps the colours distinct. Without it i and i + 256 would agree in all three
  // channels; with it colour 0 has blue 0 and colour 256 has blue 36.
  for (int i = 0; i < 300; ++i) px.push_back(Rgb((i * 37) % 256, (i * 91 + 13) % 256, (i * 53 + i / 7) % 256));
  ASSERT_EQ(std::set<COLORREF>(px.begin(), px.end()).size(), 300u);
  Dib dib = TrueColourImage(px, 20);
  CDibQuantizer q;
  ASSERT_TRUE(q.StartTree());
  ASSERT_TRUE(q.AddImage(dib.get()));
  q.BuildPalette();
  EXPECT_LE(q.LeafCount(), 250);
  EXPECT_EQ(q.LeafCount(), CountLeaves(q.Root()));
  EXPECT_LE(q.PaletteCount(), 250);
  EXPECT_GT(q.PaletteCount(), 1);

  // Every entry is the integer average of the colours that end at its node.
  std::map<const COctreeNode*, std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>> sums;
  for (COLORREF c : px) {
    // Looked up after the last merge, so each colour is credited to the node where it ends in the
    // finished tree. A new map entry starts with zeros.
    auto& [n, r, g, b] = sums[EndOf(q, c)];
    ++n, r += c & 255, g += (c >> 8) & 255, b += (c >> 16) & 255;
  }
  // No palette entry may exist without a colour ending at it, and no end node may lack an entry.
  EXPECT_EQ(int(sums.size()), q.PaletteCount());
  const std::vector<COLORREF> pal = PaletteColours(q);
  bool merged = false;
  for (const auto& [node, s] : sums) {
    const auto& [n, r, g, b] = s;
    merged |= n > 1;
    // The 300 colours occur once each, so the number of colours ending at a node is also its pixel
    // count.
    EXPECT_EQ(node->m_nPixelCount, n);
    EXPECT_EQ(pal[size_t(node->m_nPaletteIndex)], Rgb(int(r / n), int(g / n), int(b / n)));
  }
  // With 300 colours in at most 250 nodes some node must hold several. Otherwise the averages
  // above would just be the colours themselves.
  EXPECT_TRUE(merged);
  for (size_t i = size_t(q.PaletteCount()); i < pal.size(); ++i) EXPECT_EQ(pal[i], 0u);
}

TEST(OctreeQuantizer, PureRedTakesChildFourAndPureBlueChildOneAtEveryLevel) {
  struct Case {
    COLORREF colour;
    int child;
  };
  // A channel at 255 has all eight bits set and one at 0 has none, so the child index is the same
  // at every level.
  for (const Case& c : {Case{Rgb(255, 0, 0), 4}, Case{Rgb(0, 0, 255), 1}, Case{Rgb(0, 255, 0), 2}}) {
    SCOPED_TRACE(c.child);
    Dib dib = TrueColourImage({c.colour}, 1);
    CDibQuantizer q;
    ASSERT_TRUE(q.StartTree());
    ASSERT_TRUE(q.AddImage(dib.get()));
    const COctreeNode* n = q.Root();
    // Eight steps lead from the root at level 0 to the leaf at level 8, one for each bit of a
    // channel.
    for (int level = 0; level < 8; ++level) {
      ASSERT_EQ(n->m_nChildCount, 1);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(n->m_pChild[i] != nullptr, i == c.child) << level;
      n = n->m_pChild[c.child];
    }
    EXPECT_TRUE(n->m_bLeaf);
    EXPECT_EQ(n->m_nLevel, 8);
    EXPECT_EQ(q.LeafCount(), 1);
  }
}

TEST(OctreeQuantizer, AMergeTakesTheLeastUsedAndOfEqualsTheOneListedLast) {
  // Two pairs that split at level 7; each pair's parent is listed on the third pixel through it.
  const COLORREF a1 = Rgb(0, 0, 0), a2 = Rgb(1, 0, 0), b1 = Rgb(0, 0, 2), b2 = Rgb(1, 0, 2);
  struct Case {
    const char* name;
    int extraA, extraB;
    bool mergesB;
  };
  // Both parents start with three pixels. Two more for b make it 3 against 5, so a is merged;
  // three more for a make it 6 against 3, so b is.
  for (const Case& c : {Case{"equal counts: the one listed last", 0, 0, true}, Case{"b used more", 0, 2, false},
                        Case{"a used more", 3, 0, true}}) {
    SCOPED_TRACE(c.name);
    TestQuantizer q;
    ASSERT_TRUE(q.StartTree());
    // The order matters: the third pixel of a comes before the third of b, so b's parent is listed
    // last. The extra pixels follow when both are listed and so change the counts but not that
    // order.
    for (COLORREF col : {a1, a2, a1, b1, b2, b1}) ASSERT_TRUE(q.AddColor(col));
    for (int i = 0; i < c.extraA; ++i) ASSERT_TRUE(q.AddColor(a2));
    for (int i = 0; i < c.extraB; ++i) ASSERT_TRUE(q.AddColor(b2));
    ASSERT_EQ(q.LeafCount(), 4);
    // Walk to the two level-7 parents.
    const COctreeNode* n = q.Root();
    // The colours share their upper six bits, so the path is child 0 down to level 6. There bit 1
    // of blue separates the pairs: b1 and b2 have blue 2 and go to child 1.
    for (int level = 0; level < 6; ++level) n = n->m_pChild[0];
    ASSERT_EQ(n->m_nLevel, 6);
    const COctreeNode* pa = n->m_pChild[0];
    const COctreeNode* pb = n->m_pChild[1];
    ASSERT_TRUE(pa && pb && pa->m_bListed && pb->m_bListed);
    q.Reduce();
    // Two leaves disappear and their parent becomes one, so four turn into three.
    EXPECT_EQ(q.LeafCount(), 3);
    EXPECT_EQ(pb->m_bLeaf, c.mergesB);
    EXPECT_EQ(pa->m_bLeaf, !c.mergesB);
    EXPECT_EQ(q.LeafLevel(), 8);  // a merge at level 7 keeps the leaves at 8
  }
}

TEST(OctreeQuantizer, AMergeAboveTheDeepestLevelRaisesTheLeafLevel) {
  TestQuantizer q;
  ASSERT_TRUE(q.StartTree());
  // Two colours splitting at the root, each seen twice: only the root is listed.
  for (COLORREF c : {Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(0, 0, 0)}) ASSERT_TRUE(q.AddColor(c));
  ASSERT_EQ(q.LeafCount(), 2);
  q.Reduce();
  EXPECT_EQ(q.LeafCount(), 1);
  EXPECT_TRUE(q.Root()->m_bLeaf);
  // The root is at level 0 and the leaf level ends up one below the merged node, just as a merge
  // at level 7 leaves it at 8.
  EXPECT_EQ(q.LeafLevel(), 1);
  q.BuildPalette();
  // Black was added twice and red once, so the average red is 255 / 3 = 85.
  EXPECT_EQ(PaletteColours(q)[0], Rgb(85, 0, 0));
  EXPECT_EQ(q.PaletteCount(), 1);
}

TEST(OctreeQuantizer, ATopDownImageAddsNoPixels) {
  Dib dib = TrueColourImage({Rgb(1, 2, 3), Rgb(4, 5, 6)}, 2);
  // A negative height marks a top-down DIB. The pixels stay in place, and skipping them counts as
  // success, not as a failed AddImage.
  dib->biHeight = -dib->biHeight;
  CDibQuantizer q;
  ASSERT_TRUE(q.StartTree());
  EXPECT_TRUE(q.AddImage(dib.get()));
  EXPECT_EQ(q.Root()->m_nPixelCount, 0u);
  EXPECT_EQ(q.LeafCount(), 0);
  q.BuildPalette();
  EXPECT_EQ(q.PaletteCount(), 0);  // the root is no leaf and has no children
  for (COLORREF c : PaletteColours(q)) EXPECT_EQ(c, 0u);
}

TEST(OctreeQuantizer, WithoutATreeNothingIsAdded) {
  Dib dib = TrueColourImage({Rgb(1, 2, 3)}, 1);
  CDibQuantizer q;
  // Having no tree is not reported as an error, so a caller can go on through its images and still
  // build an all-black palette.
  EXPECT_TRUE(q.AddImage(dib.get()));
  EXPECT_EQ(q.Root(), nullptr);
  q.BuildPalette();
  EXPECT_EQ(q.PaletteCount(), 0);
}

// Every depth's pixels, with the single-pixel reader and the row reader.
TEST(OctreeQuantizer, PixelsOfEveryDepthAreReadAsTheirColours) {
  struct Case {
    int bits;
    std::vector<COLORREF> expected;
  };
  // The 16-bit colours survive the trip through five bits per channel: 132 is stored as 16 and
  // must come back as 132, not as 128. Likewise 8 is stored as 1 and 16 as 2.
  const std::vector<Case> cases = {
      {1, {Rgb(10, 20, 30), Rgb(200, 100, 50)}},
      {4, {Rgb(10, 20, 30), Rgb(200, 100, 50), Rgb(0, 255, 0)}},
      {8, {Rgb(10, 20, 30), Rgb(200, 100, 50), Rgb(0, 255, 0)}},
      {16, {Rgb(255, 0, 0), Rgb(0, 132, 0), Rgb(8, 16, 255)}},
      {24, {Rgb(255, 0, 0), Rgb(1, 2, 3), Rgb(9, 8, 7)}},
      {32, {Rgb(255, 0, 0), Rgb(1, 2, 3), Rgb(9, 8, 7)}},
  };
  // Eleven pixels end a row in the middle of a byte at 1 and 4 bits and leave padding at the other
  // depths too, so a reader that ignores either goes wrong.
  const int width = 11, height = 3;
  for (const Case& c : cases) {
    for (bool perPixel : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.bits << " bits, " << (perPixel ? "pixel reader" : "row reader"));
      Dib dib(MakeDib(width, height, c.bits));
      RGBQUAD* table = DibColors(dib.get());
      if (c.bits <= 8) {
        for (size_t i = 0; i < c.expected.size(); ++i)
          table[i] = RGBQUAD{BYTE(c.expected[i] >> 16), BYTE(c.expected[i] >> 8), BYTE(c.expected[i]), 0};
        // Entries the pixels never use must not show up.
        for (int i = int(c.expected.size()); i < (1 << c.bits); ++i) table[i] = RGBQUAD{77, 77, 77, 0};
      }
      BYTE* bits = DIBBits(dib.get());
      const DWORD stride = DIBRowBytes(dib.get());
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // The row number shifts the pattern, so neighbouring rows differ and every listed colour
          // occurs.
          const size_t k = size_t(x + y) % c.expected.size();
          const COLORREF col = c.expected[k];
          BYTE* row = bits + size_t(y) * stride;
          switch (c.bits) {
            case 1:
              // The leftmost pixel is the highest bit: x = 3 with index 1 sets 0x10. Combining
              // with OR here and at 4 bits relies on MakeDib handing out zeroed pixels.
              row[x / 8] |= BYTE(k << (7 - x % 8));
              break;
            case 4:
              // Even columns use the high half of the byte, so x = 4 with index 2 puts 0x20 into
              // byte 2.
              row[x / 2] |= BYTE(x % 2 ? k : k << 4);
              break;
            case 8:
              row[x] = BYTE(k);
              break;
            case 16: {
              // Five bits per channel with red on top: Rgb(0, 132, 0) becomes 16 << 5 = 0x200,
              // stored low byte first as 00 02.
              const unsigned v = ((col & 255) >> 3) << 10 | (((col >> 8) & 255) >> 3) << 5 | ((col >> 16) & 255) >> 3;
              row[2 * x] = BYTE(v), row[2 * x + 1] = BYTE(v >> 8);
              break;
            }
            default: {
              BYTE* p = row + size_t(x) * size_t(c.bits / 8);
              p[0] = BYTE(col >> 16), p[1] = BYTE(col >> 8), p[2] = BYTE(col);
              // The fourth byte is no part of the colour, and a value other than zero shows
              // whether it leaks in.
              if (c.bits == 32) p[3] = 0xEE;
            }
          }
        }
      TestQuantizer q;
      q.perPixel = perPixel;
      ASSERT_TRUE(q.StartTree());
      ASSERT_TRUE(q.AddImage(dib.get()));
      q.BuildPalette();
      const std::vector<COLORREF> pal = PaletteColours(q);
      EXPECT_EQ(std::set<COLORREF>(pal.begin(), pal.begin() + q.PaletteCount()),
                std::set<COLORREF>(c.expected.begin(), c.expected.end()));
      // Exactly 33 pixels must arrive, which catches padding read as pixels as well as a row cut
      // short.
      EXPECT_EQ(q.Root()->m_nPixelCount, uint64_t(width * height));
    }
  }
}

TEST(OctreeQuantizer, TheQuickWayThroughAnImageBuildsTheTreeOfThePlainWay) {
  for (int bits : {24, 8}) {
    SCOPED_TRACE(bits);
    std::vector<Dib> images;
    images.push_back(Photo(160, 120, 1));
    images.push_back(Photo(97, 61, 2));
    if (bits == 8) {
      // An 8-bit image whose table is a spread of colours and whose pixels wander over it.
      Dib pal(MakeDib(150, 90, 8));
      RGBQUAD* t = DibColors(pal.get());
      // The green values 255 - i all differ, so the table holds 256 distinct colours, more than
      // the 250 leaves allowed. Blue wraps: entry 37 gets 259 - 256 = 3.
      for (int i = 0; i < 256; ++i) t[i] = RGBQUAD{BYTE(i * 7), BYTE(255 - i), BYTE((i * i) & 255), 0};
      // Dividing x by 3 gives runs of three equal pixels, and over 90 rows every index occurs.
      BYTE* p = DIBBits(pal.get());
      for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 150; ++x) p[size_t(y) * DIBRowBytes(pal.get()) + size_t(x)] = BYTE((x / 3 + y * 5) & 255);
      images.clear();
      images.push_back(std::move(pal));
    }
    TestQuantizer quick, plain;
    ASSERT_TRUE(quick.StartTree());
    ASSERT_TRUE(plain.StartTree());
    // Both trees take the images in the same order, because the time at which a colour arrives
    // decides which nodes are merged. The second photograph meets a tree that has already been
    // reduced.
    for (const Dib& d : images) {
      ASSERT_TRUE(quick.AddImage(d.get()));
      plain.AddPlain(d.get());
    }
    EXPECT_EQ(quick.LeafCount(), plain.LeafCount());
    EXPECT_EQ(quick.LeafLevel(), plain.LeafLevel());
    EXPECT_TRUE(SameTree(plain.Root(), quick.Root()));
    if (bits == 24) {
      EXPECT_LT(quick.LeafLevel(), 8);  // merges above the deepest level happened
    }
    quick.BuildPalette();
    plain.BuildPalette();
    // Compared as bytes, so the order of the entries and the palette header have to agree too.
    EXPECT_EQ(quick.PaletteBytes(), plain.PaletteBytes());
    EXPECT_EQ(quick.LeafCount(), CountLeaves(quick.Root()));
  }
}

TEST(OctreeQuantizer, RunningOutOfMemoryDeletesTheTree) {
  Dib dib = Photo(40, 30, 5);
  TestQuantizer q;
  ASSERT_TRUE(q.StartTree());
  // Set after StartTree so that the root is not charged. The first colour needs eight nodes,
  // levels 1 to 8, and each further one at least one, so 20 nodes last for 13 distinct colours at
  // most.
  q.nodesLeft = 20;
  EXPECT_FALSE(q.AddImage(dib.get()));
  EXPECT_EQ(q.Root(), nullptr);
  EXPECT_EQ(q.LeafCount(), 0);
  // Nothing more is gathered, from this image or the next.
  q.nodesLeft = -1;
  // With the budget lifted, a missing root shows that the quantizer itself stays without a tree
  // until StartTree is called again.
  EXPECT_TRUE(q.AddImage(dib.get()));
  EXPECT_EQ(q.Root(), nullptr);
  q.BuildPalette();
  for (COLORREF c : PaletteColours(q)) EXPECT_EQ(c, 0u);
}

TEST(OctreeQuantizer, StartingAgainDiscardsTheOldTree) {
  Dib dib = Photo(40, 30, 6);
  CDibQuantizer q;
  ASSERT_TRUE(q.StartTree());
  ASSERT_TRUE(q.AddImage(dib.get()));
  // Makes sure there is an old tree worth discarding; otherwise the zero counts below would prove
  // nothing.
  ASSERT_GT(q.LeafCount(), 1);
  ASSERT_TRUE(q.StartTree());
  EXPECT_EQ(q.LeafCount(), 0);
  EXPECT_EQ(q.Root()->m_nPixelCount, 0u);
  ASSERT_TRUE(q.AddImage(dib.get()));  // no list still names a deleted node
  EXPECT_EQ(q.LeafCount(), CountLeaves(q.Root()));
}

}  // namespace
