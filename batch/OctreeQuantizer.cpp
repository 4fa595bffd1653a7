// The octree of the common palette: adding colours, merging the least-used node of the deepest level,
// and the depth-first palette.
#include "batch/OctreeQuantizer.h"

#include <cstring>
#include <new>

#include "image/VorDIB.h"
#include "platform/Gdi.h"

namespace {

constexpr int kMaxDepth = 9;  // the root and levels 1 to 8

BYTE RedOf(COLORREF c) { return BYTE(c); }
BYTE GreenOf(COLORREF c) { return BYTE(c >> 8); }
BYTE BlueOf(COLORREF c) { return BYTE(c >> 16); }
COLORREF Rgb(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }

// The bits of a colour that decide its way down a tree whose leaves are at `leafLevel`.
COLORREF KeyMask(int leafLevel) {
  const int keep = leafLevel < 0 ? 0 : leafLevel > 8 ? 8 : leafLevel;
  const COLORREF channel = (0xFFu << (8 - keep)) & 0xFFu;
  return channel | channel << 8 | channel << 16;
}

}  // namespace

// Colours whose way down the tree is known and makes no node: their pixels are counted here and
// added along the way in one go before anything reads the counts (a merge, the end of the image). The
// way of a colour depends only on its key (the bits above the leaf level), so pixels of one key share it.
// A new node may give a passed node a second child (which the next pixel through it would list) and a
// merge deletes nodes, so either forgets every way.
struct COctreeQuantizer::PathCache {
  static constexpr int kSlots = 4096;
  struct Entry {
    COLORREF key = 0;
    uint32_t generation = 0;  // 0: empty
    int depth = 0;
    bool dirty = false;
    COctreeNode* path[kMaxDepth] = {};
    uint64_t count = 0, red = 0, green = 0, blue = 0;
  };

  std::vector<Entry> entries = std::vector<Entry>(kSlots);
  std::vector<Entry*> dirty;
  uint32_t generation = 1;

  static size_t SlotOf(COLORREF key) { return (key * 2654435761u) >> (32 - 12); }

  void Count(Entry& e, COLORREF c) {
    if (!e.dirty) {
      e.dirty = true;
      dirty.push_back(&e);
    }
    ++e.count;
    e.red += RedOf(c);
    e.green += GreenOf(c);
    e.blue += BlueOf(c);
  }
  static void Flush(Entry& e) {
    for (int i = 0; i < e.depth; ++i) {
      COctreeNode* n = e.path[i];
      n->m_nPixelCount += e.count;
      n->m_nRedSum += e.red;
      n->m_nGreenSum += e.green;
      n->m_nBlueSum += e.blue;
    }
    e.count = e.red = e.green = e.blue = 0;
    e.dirty = false;
  }
  void FlushAll() {
    for (Entry* e : dirty)
      if (e->dirty) Flush(*e);
    dirty.clear();
  }
  void Forget() {
    FlushAll();
    ++generation;
  }
};

COctreeQuantizer::COctreeQuantizer() : m_palette(MakeLogPalette(nullptr, kPaletteSize)) {}

COctreeQuantizer::~COctreeQuantizer() { DeleteTree(); }

COctreeNode* COctreeQuantizer::NewNode(int level, BOOL leaf) { return new (std::nothrow) COctreeNode(level, leaf); }

void COctreeQuantizer::Unlink(COctreeNode* node) {
  if (node->m_pPrev)
    node->m_pPrev->m_pNext = node->m_pNext;
  else
    m_pReducible[node->m_nLevel] = node->m_pNext;
  if (node->m_pNext) node->m_pNext->m_pPrev = node->m_pPrev;
  node->m_pNext = node->m_pPrev = nullptr;
  node->m_bListed = FALSE;
}

void COctreeQuantizer::DeleteSubtree(COctreeNode* node, bool countLeaves) {
  for (COctreeNode*& child : node->m_pChild)
    if (child) {
      DeleteSubtree(child, countLeaves);
      child = nullptr;
    }
  // A node listed before the leaf level rose above it is still in its list.
  if (node->m_bListed) Unlink(node);
  if (countLeaves && node->m_bLeaf) --m_nLeafCount;
  delete node;
}

void COctreeQuantizer::DeleteTree() {
  if (m_pRoot) DeleteSubtree(m_pRoot, false);
  m_pRoot = nullptr;
  m_nLeafCount = 0;
  for (COctreeNode*& head : m_pReducible) head = nullptr;
}

BOOL COctreeQuantizer::StartTree() {
  DeleteTree();
  const BOOL leaf = m_nLeafLevel <= 0;
  m_pRoot = NewNode(0, leaf);
  if (!m_pRoot) return FALSE;
  if (leaf) ++m_nLeafCount;
  return TRUE;
}

BOOL COctreeQuantizer::AddColor(COLORREF colour, COctreeNode** path, int* depth, bool* created) {
  const BYTE r = RedOf(colour), g = GreenOf(colour), b = BlueOf(colour);
  int d = 0;
  bool made = false;
  for (COctreeNode* node = m_pRoot; node;) {
    ++node->m_nPixelCount;
    node->m_nRedSum += r;
    node->m_nGreenSum += g;
    node->m_nBlueSum += b;
    if (path) path[d] = node;
    ++d;
    if (node->m_bLeaf || node->m_nLevel >= m_nLeafLevel) break;
    const int shift = 7 - node->m_nLevel;
    const int index = ((r >> shift) & 1) << 2 | ((g >> shift) & 1) << 1 | ((b >> shift) & 1);
    COctreeNode*& child = node->m_pChild[index];
    if (!child) {
      const int level = node->m_nLevel + 1;
      const BOOL leaf = level >= m_nLeafLevel;
      child = NewNode(level, leaf);
      if (!child) return FALSE;
      if (leaf) ++m_nLeafCount;
      ++node->m_nChildCount;
      made = true;
    } else if (node->m_nChildCount > 1 && !node->m_bListed) {
      node->m_pPrev = nullptr;
      node->m_pNext = m_pReducible[node->m_nLevel];
      if (node->m_pNext) node->m_pNext->m_pPrev = node;
      m_pReducible[node->m_nLevel] = node;
      node->m_bListed = TRUE;
    }
    node = child;
  }
  if (depth) *depth = d;
  if (created) *created = made;
  return TRUE;
}

void COctreeQuantizer::Reduce() {
  int level = m_nLeafLevel - 1;
  if (level > 7) level = 7;
  while (level >= 0 && !m_pReducible[level]) --level;
  if (level < 0) return;
  // The least used; of equals the one nearest the head, the most recently listed.
  COctreeNode* best = m_pReducible[level];
  for (COctreeNode* n = best->m_pNext; n; n = n->m_pNext)
    if (n->m_nPixelCount < best->m_nPixelCount) best = n;
  Unlink(best);
  for (COctreeNode*& child : best->m_pChild)
    if (child) {
      DeleteSubtree(child, true);
      child = nullptr;
    }
  best->m_nChildCount = 0;
  // Its sums already hold every pixel of what it absorbed.
  best->m_bLeaf = TRUE;
  ++m_nLeafCount;
  if (best->m_nLevel < m_nLeafLevel - 1) m_nLeafLevel = best->m_nLevel + 1;
}

void COctreeQuantizer::ReadRow(int y, COLORREF* out) {
  for (int x = 0; x < m_nImageWidth; ++x) {
    COLORREF c = 0;
    NextPixelColor(x, y, c);
    out[x] = c;
  }
}

BOOL COctreeQuantizer::AddImage(const BITMAPINFOHEADER* dib, BOOL /*flag*/) {
  if (!m_pRoot || !dib) return TRUE;
  m_pImage = dib;
  m_nImageWidth = dib->biWidth;
  m_nImageHeight = dib->biHeight;
  m_nBitsPerPixel = dib->biBitCount;
  m_pColorTable = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize);
  m_nColorTableSize = m_nBitsPerPixel <= 8 ? DIBNumColors(dib) : 0;
  m_nRowBytes = DIBRowBytes(m_nImageWidth, WORD(m_nBitsPerPixel));
  m_pRowStart = m_pRow = DIBBits(dib);
  // Only plain rows can be read; a top-down image has a negative height and so no rows here.
  if (m_nImageWidth <= 0 || m_nImageHeight <= 0 || dib->biCompression != 0) return TRUE;

  std::vector<COLORREF> row(static_cast<size_t>(m_nImageWidth));
  PathCache cache;
  COLORREF mask = KeyMask(m_nLeafLevel);
  PathCache::Entry* last = nullptr;
  for (int y = 0; y < m_nImageHeight; ++y) {
    ReadRow(y, row.data());
    for (const COLORREF c : row) {
      const COLORREF key = c & mask;
      if (last && last->key == key) {
        cache.Count(*last, c);
        continue;
      }
      PathCache::Entry& e = cache.entries[PathCache::SlotOf(key)];
      if (e.generation == cache.generation && e.key == key) {
        cache.Count(e, c);
        last = &e;
        continue;
      }
      if (e.dirty) PathCache::Flush(e);
      COctreeNode* path[kMaxDepth];
      int depth = 0;
      bool created = false;
      if (!AddColor(c, path, &depth, &created)) {
        DeleteTree();
        return FALSE;
      }
      if (created) {
        cache.Forget();
        last = nullptr;
        if (m_nLeafCount > kMaxLeaves) {
          Reduce();
          mask = KeyMask(m_nLeafLevel);
        }
        continue;
      }
      e.key = key;
      e.generation = cache.generation;
      e.depth = depth;
      std::memcpy(e.path, path, sizeof path);
      last = &e;
    }
  }
  cache.FlushAll();
  return TRUE;
}

void COctreeQuantizer::Visit(COctreeNode* node) {
  if (node->m_bLeaf || node->m_nLevel == m_nLeafLevel) {
    if (m_nPaletteCounter >= kPaletteSize) return;
    node->m_nPaletteIndex = m_nPaletteCounter;
    const uint64_t n = node->m_nPixelCount;
    m_colors[m_nPaletteCounter++] =
        n ? Rgb(BYTE(node->m_nRedSum / n), BYTE(node->m_nGreenSum / n), BYTE(node->m_nBlueSum / n)) : 0;
    return;
  }
  for (COctreeNode* child : node->m_pChild)
    if (child) Visit(child);
}

void COctreeQuantizer::FillPalette() {
  m_nPaletteCounter = 0;
  std::memset(m_colors, 0, sizeof m_colors);
  if (m_pRoot) Visit(m_pRoot);
  LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(m_palette.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = kPaletteSize;
  for (int i = 0; i < kPaletteSize; ++i)
    lp->palPalEntry[i] = PALETTEENTRY{RedOf(m_colors[i]), GreenOf(m_colors[i]), BlueOf(m_colors[i]), 0};
}

// --- Packed DIBs -----------------------------------------------------------------------------------------------

COLORREF CDibQuantizer::TableColor(unsigned index) const {
  if (int(index) >= m_nColorTableSize) return 0;
  const RGBQUAD& q = m_pColorTable[index];
  return Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

namespace {

COLORREF From555(unsigned v) {
  const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
  return Rgb(BYTE(r << 3 | r >> 2), BYTE(g << 3 | g >> 2), BYTE(b << 3 | b >> 2));
}

}  // namespace

BOOL CDibQuantizer::NextPixelColor(int x, int y, COLORREF& colour) {
  if (x == 0) {
    if (y != 0) m_pRowStart += m_nRowBytes;
    m_pRow = m_pRowStart;
  }
  switch (m_nBitsPerPixel) {
    case 1:
      colour = TableColor((*m_pRow >> (7 - (x & 7))) & 1);
      if ((x & 7) == 7) ++m_pRow;
      break;
    case 4:
      if ((x & 1) == 0) {
        colour = TableColor(*m_pRow >> 4);
      } else {
        colour = TableColor(*m_pRow & 15);
        ++m_pRow;
      }
      break;
    case 8:
      colour = TableColor(*m_pRow++);
      break;
    case 16:
      colour = From555(unsigned(m_pRow[0]) | unsigned(m_pRow[1]) << 8);
      m_pRow += 2;
      break;
    case 24:
      colour = Rgb(m_pRow[2], m_pRow[1], m_pRow[0]);
      m_pRow += 3;
      break;
    case 32:
      colour = Rgb(m_pRow[2], m_pRow[1], m_pRow[0]);
      m_pRow += 4;
      break;
    default:
      colour = 0;
      break;
  }
  return TRUE;
}

void CDibQuantizer::ReadRow(int y, COLORREF* out) {
  const BYTE* p = DIBBits(m_pImage) + size_t(y) * m_nRowBytes;
  const int w = m_nImageWidth;
  switch (m_nBitsPerPixel) {
    case 1:
      for (int x = 0; x < w; ++x) out[x] = TableColor((p[x >> 3] >> (7 - (x & 7))) & 1);
      break;
    case 4:
      for (int x = 0; x < w; ++x) out[x] = TableColor((x & 1) ? p[x >> 1] & 15 : p[x >> 1] >> 4);
      break;
    case 8: {
      COLORREF table[256];
      for (unsigned i = 0; i < 256; ++i) table[i] = TableColor(i);
      for (int x = 0; x < w; ++x) out[x] = table[p[x]];
      break;
    }
    case 16:
      for (int x = 0; x < w; ++x) out[x] = From555(unsigned(p[2 * x]) | unsigned(p[2 * x + 1]) << 8);
      break;
    case 24:
      for (int x = 0; x < w; ++x, p += 3) out[x] = Rgb(p[2], p[1], p[0]);
      break;
    case 32:
      for (int x = 0; x < w; ++x, p += 4) out[x] = Rgb(p[2], p[1], p[0]);
      break;
    default:
      for (int x = 0; x < w; ++x) out[x] = 0;
      break;
  }
}
