// The common palette's colour gatherer: an octree over the pixels of any number of images whose leaves
// never number more than 250, turned at the end into a palette of 256 entries.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

// One node of the colour tree. The counts and sums are 64-bit: an album's pixels overflow 32 bits.
struct COctreeNode {
  COctreeNode(int level, BOOL leaf) : m_nLevel(level), m_bLeaf(leaf) {}

  int m_nLevel;  // 0 for the root
  BOOL m_bLeaf;
  BOOL m_bListed = FALSE;  // in its level's reducible list
  uint64_t m_nPixelCount = 0;
  uint64_t m_nRedSum = 0;
  uint64_t m_nGreenSum = 0;
  uint64_t m_nBlueSum = 0;
  int m_nPaletteIndex = 0;
  int m_nChildCount = 0;
  COctreeNode* m_pChild[8] = {};  // by red bit x 4 + green bit x 2 + blue bit
  COctreeNode* m_pNext = nullptr;
  COctreeNode* m_pPrev = nullptr;
};

class COctreeQuantizer {
 public:
  static constexpr int kMaxLeaves = 250;
  static constexpr int kPaletteSize = 256;

  COctreeQuantizer();
  virtual ~COctreeQuantizer();
  COctreeQuantizer(const COctreeQuantizer&) = delete;
  COctreeQuantizer& operator=(const COctreeQuantizer&) = delete;

  // The colour of pixel x of row y, rows in memory order; the image is the one AddImage set up.
  virtual BOOL NextPixelColor(int x, int y, COLORREF& colour) = 0;
  // Fills the palette from the tree.
  virtual void BuildPalette() = 0;

  // Discards any tree and makes a new root. FALSE when memory runs out.
  BOOL StartTree();
  // Adds every pixel of a packed DIB (the flag has no effect). Nothing without a tree; a top-down image
  // (negative height) adds nothing. FALSE when a node could not be made: the tree is then gone.
  BOOL AddImage(const BITMAPINFOHEADER* dib, BOOL flag = TRUE);

  const COctreeNode* Root() const { return m_pRoot; }
  int LeafCount() const { return m_nLeafCount; }
  int LeafLevel() const { return m_nLeafLevel; }
  // The result: a LOGPALETTE of 256 entries (version 0x300), black until built.
  const LOGPALETTE* Palette() const { return reinterpret_cast<const LOGPALETTE*>(m_palette.data()); }
  const std::vector<BYTE>& PaletteBytes() const { return m_palette; }
  int PaletteCount() const { return m_nPaletteCounter; }
  const COLORREF* Colors() const { return m_colors; }

 protected:
  // The rows' colours in one go; the default asks NextPixelColor for each pixel.
  virtual void ReadRow(int y, COLORREF* out);
  // Every node is made here (null when memory runs out).
  virtual COctreeNode* NewNode(int level, BOOL leaf);

  // One pixel's colour into the tree from the root. FALSE when a node could not be made. The nodes
  // passed (root first) go to path, their number to *depth; *created tells whether a node was made.
  BOOL AddColor(COLORREF colour, COctreeNode** path = nullptr, int* depth = nullptr, bool* created = nullptr);
  // One merge of the least-used node of the deepest level that has one.
  void Reduce();
  // The depth-first walk that gives leaves their palette entries, then the LOGPALETTE.
  void FillPalette();
  // Deletes the whole tree and empties the lists.
  void DeleteTree();

  int m_nLeafLevel = 8;
  int m_nLeafCount = 0;
  COctreeNode* m_pReducible[8] = {};
  COctreeNode* m_pRoot = nullptr;
  int m_nImageHeight = 0;
  int m_nImageWidth = 0;
  COLORREF m_colors[kPaletteSize] = {};
  std::vector<BYTE> m_palette;
  int m_nPaletteCounter = 0;
  int m_nBitsPerPixel = 0;
  DWORD m_nRowBytes = 0;
  const BYTE* m_pRow = nullptr;
  const BYTE* m_pRowStart = nullptr;
  const RGBQUAD* m_pColorTable = nullptr;
  const BITMAPINFOHEADER* m_pImage = nullptr;
  int m_nColorTableSize = 0;  // entries the image's colour table holds

 private:
  struct PathCache;
  void DeleteSubtree(COctreeNode* node, bool countLeaves);
  void Unlink(COctreeNode* node);
  void Visit(COctreeNode* node);
};

// The quantizer of the common-palette job: reads packed DIBs of 1, 4, 8, 16 (5-5-5), 24 and 32 bits.
class CDibQuantizer : public COctreeQuantizer {
 public:
  BOOL NextPixelColor(int x, int y, COLORREF& colour) override;
  void BuildPalette() override { FillPalette(); }

 protected:
  void ReadRow(int y, COLORREF* out) override;

 private:
  COLORREF TableColor(unsigned index) const;
};
