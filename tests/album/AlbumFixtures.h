// Fixtures of the album tests: a scratch folder, pictures in memory and on disk, byte strings, and the
// album file's forms in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "album/AlbumItem.h"
#include "image/DibFixtures.h"
#include "image/VorDIBXIO.h"
#include "platform/Archive.h"
#include "platform/File.h"

using Bytes = std::vector<uint8_t>;

class ScratchDir {
 public:
  ScratchDir() {
    char t[] = "/tmp/tessaran-album-XXXXXX";
    path_ = mkdtemp(t);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// --- Byte strings ------------------------------------------------------------------------------------

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes U16(unsigned v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
inline Bytes Chars(std::string_view s) { return Bytes(s.begin(), s.end()); }
// A Text of fewer than 255 characters: its length byte, then the characters.
inline Bytes ShortText(std::string_view s) { return Bytes{uint8_t(s.size())} + Chars(s); }
inline Bytes Zeros(size_t n) { return Bytes(n, 0); }

// The album header: magic, file version, list version and the slide count.
inline Bytes AlbumHeader(unsigned count) { return Chars("ALBM") + U32(100) + U32(100) + U16(count); }
// The class record before the first slide.
inline Bytes NewSlideClass() { return U16(0xFFFF) + U16(0) + U16(10) + Chars("CAlbumItem"); }
// A slide record without a thumbnail, its time never set.
inline Bytes PlainSlide(std::string_view path, std::string_view title, std::string_view comment) {
  return U32(100) + ShortText(path) + ShortText(title) + ShortText(comment) + U32(100) + U32(0) + U32(1) + Zeros(16);
}

// --- The stored forms in memory ------------------------------------------------------------------------

inline Bytes FileBytes(const CMemFile& mem) { return Bytes(mem.data(), mem.data() + mem.GetLength()); }

inline Bytes StoreAlbum(CAlbumList& slides) {
  CMemFile mem;
  CArchive ar(&mem, CArchive::store);
  SerializeAlbumFile(ar, slides);
  ar.Close();
  return FileBytes(mem);
}

// Throws what the archive throws.
inline void LoadAlbum(Bytes bytes, CAlbumList* slides) {
  CMemFile mem(bytes.data(), bytes.size());
  CArchive ar(&mem, CArchive::load);
  SerializeAlbumFile(ar, *slides);
}

// --- Pictures ----------------------------------------------------------------------------------------

// A palette picture whose pixel (x, y) has index f(x, y); colour i of the table is `colours[i]`.
template <class F>
BITMAPINFOHEADER* PalettePicture(int width, int height, int bits, const std::vector<RGBQUAD>& colours, F f) {
  BITMAPINFOHEADER* p = MakeDib(width, height, bits);
  for (size_t i = 0; i < colours.size(); ++i) DibColors(p)[i] = colours[i];
  VorDIB view;
  view.Attach(p, FALSE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      BYTE* px = view.GetPixelAddress(x, y);
      const int v = f(x, y);
      if (bits == 8)
        *px = BYTE(v);
      else if (bits == 4)
        *px = BYTE((x & 1) ? (*px & 0xF0) | v : (*px & 0x0F) | (v << 4));
      else if (v)
        *px = BYTE(*px | (0x80 >> (x & 7)));
    }
  view.Detach(FALSE);
  return p;
}

// A 24-bit picture whose pixel (x, y) has the colour f(x, y).
template <class F>
BITMAPINFOHEADER* TrueColourPicture(int width, int height, F f) {
  BITMAPINFOHEADER* p = MakeDib(width, height, 24);
  VorDIB view;
  view.Attach(p, FALSE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const COLORREF c = f(x, y);
      BYTE* px = view.GetPixelAddress(x, y);
      px[0] = GetBValue(c), px[1] = GetGValue(c), px[2] = GetRValue(c);
    }
  view.Detach(FALSE);
  return p;
}

// Writes the picture (taken over) with our own writer as a file of format id `format`.
inline bool WritePicture(const std::string& path, BITMAPINFOHEADER* picture, int format) {
  VorDIBXIO image;
  image.Attach(picture, TRUE);
  image.m_nFormat = format;
  return image.WriteFile(path);
}

// Every pixel's colour, row by row from the top.
inline std::vector<COLORREF> Colours(const VorDIB& image) {
  std::vector<COLORREF> out;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      COLORREF c = 0;
      image.GetPixelColor(x, y, &c);
      out.push_back(c);
    }
  return out;
}
