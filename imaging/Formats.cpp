// The format table: ids, names and the depths each writable format can store.
#include <iterator>

#include "imaging/Imaging.h"

namespace imaging {

namespace {
constexpr FormatInfo kFormats[] = {
    {0, "TIFF Uncompressed", 0x1111}, {1, "BMP Uncompressed", 0x1111}, {2, "PaintBrush", 0x1111},
    {3, "Targa", 0x1100},             {4, "CompuServe GIF", 0x0110},    {5, "Word Perfect Graphic", 0x0111},
    {6, "Windows Meta File", 0x1111}, {7, "TIFF Huffman", 0x0001},      {8, "TIFF G3 FAX", 0x0001},
    {9, "TIFF LZW", 0x0001},          {10, "TIFF G4 FAX", 0x0001},      {11, "Multi-Page PCX", 0},
    {12, "BMP Compressed", 0x0110},   {13, "Jpeg", 0x1000},             {14, "Post Script", 0},
    {15, "MacIntosh Pict", 0x1111},   {16, "TIFF Packed Bits", 0x0001}, {17, "TIFF 2D", 0},
    {18, "Cals", 0x0001},             {19, "Laser View", 0},            {20, "X Bitmap", 0x0001},
    {21, "Macintosh Paint", 0},       {22, "Story Board", 0},           {23, "KOFAX", 0},
    {24, "ICOA", 0},                  {25, "Icon", 0x0010},             {26, "IFF ILBM", 0},
    {27, "Clipboard", 0x1111},        {28, "Gem Img", 0},               {29, "Brook Trout", 0},
    {30, "Microsoft Paint", 0},       {31, "Halo Cut", 0},              {32, "Targa 16", 0},
    {33, "CCITT Group 3", 0},         {34, "CCITT Group 4", 0},         {35, "Pixmap", 0x0100},
    {36, "X Window Dump", 0x1111},    {37, "Sun Raster", 0x1101},       {38, "Ascii", 0},
    {39, "Photo CD", 0},              {40, "TIFF Jpeg", 0},             {41, "Photo Shop", 0},
    {42, "IMNET", 0},                 {kFormatPng, "PNG", 0x1111},      {kFormatWebp, "WebP", 0x1000},
    // Formats beyond the table above; HEIF is read only.
    {kFormatHeif, "HEIF", 0},
    {kFormatAvif, "AVIF", 0x1000},
    {kFormatJxl, "JPEG XL", 0x1000},
    {kFormatPbm, "Portable Bitmap", 0x0001},
    {kFormatPgm, "Portable Graymap", 0x0100},
    {kFormatPpm, "Portable Pixmap", 0x1000},
    {kFormatPam, "Portable Arbitrary Map", 0x1000},
    {kFormatTiffDeflate, "TIFF Deflate", 0x1111},
    {kFormatTiffLzwColor, "TIFF LZW Color", 0x1111},
};
}  // namespace

const FormatInfo* FindFormat(int id) {
  for (const FormatInfo& f : kFormats)
    if (f.id == id) return &f;
  return nullptr;
}

uint32_t DepthMaskBit(int bits) {
  switch (bits) {
    case 1: return 0x1;
    case 4: return 0x10;
    case 8: return 0x100;
    case 24: return 0x1000;
    default: return 0;
  }
}

bool CanWrite(int format, int bits) {
  const FormatInfo* f = FindFormat(format);
  return f && (f->depthMask & DepthMaskBit(bits)) != 0;
}

}  // namespace imaging
