// The filter resources, their "|" texts and the Save As rows.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "imaging/Imaging.h"
#include "res/Filters.h"

using namespace res;

namespace {

std::set<std::string> Patterns(const std::string& list) {
  std::set<std::string> out;
  std::stringstream in(list);
  for (std::string p; std::getline(in, p, ';');) out.insert(p);
  return out;
}

TEST(FilterText, BarRule) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"pairs", "A (*.a)\0*.a\0B\0*.b\0\0"s, "A (*.a)|*.a|B|*.b||"},
      {"bytes after the double NUL", "A\0*.a\0\0junk\0\0"s, "A|*.a||"},
      {"only the terminator", "\0\0"s, "||"},
      {"no double NUL", "A\0*.a\0"s, ""},
      {"empty", ""s, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FilterTextFromResource(c.bytes), c.expected);
  }
}

TEST(FilterText, LoadsOnlyIntoEmptyTexts) {
  std::string text = "kept||";
  LoadFilterText(kDocFilters, text);
  EXPECT_EQ(text, "kept||");
  std::string missing;
  LoadFilterText("NOFILTERS", missing);
  EXPECT_EQ(missing, "");

  ClearFilterTexts();
  LoadFilterTexts();
  EXPECT_EQ(g_strDocFilters, FilterTextFromResource(FindFilterResource(kDocFilters)));
  EXPECT_EQ(g_strGraphicOpenFilters, FilterTextFromResource(FindFilterResource(kGraphicOpenFilters)));
  EXPECT_EQ(g_strGraphicSaveAsFilters, FilterTextFromResource(FindFilterResource(kGraphicSaveAsFilters)));
  for (const std::string* t : {&g_strDocFilters, &g_strGraphicOpenFilters, &g_strGraphicSaveAsFilters}) {
    ASSERT_GE(t->size(), 2u);
    EXPECT_EQ(t->substr(t->size() - 2), "||");
    EXPECT_EQ(t->find('\0'), std::string::npos);
  }
  ClearFilterTexts();
  EXPECT_TRUE(g_strDocFilters.empty() && g_strGraphicOpenFilters.empty() && g_strGraphicSaveAsFilters.empty());
}

TEST(FilterText, ResourcesEndAtTheirDoubleNul) {
  for (std::string_view name : {kDocFilters, kGraphicOpenFilters, kGraphicSaveAsFilters}) {
    SCOPED_TRACE(name);
    const std::string_view bytes = FindFilterResource(name);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.find(std::string_view("\0\0", 2)), bytes.size() - 2);
  }
  EXPECT_TRUE(FindFilterResource("docfilters").empty());
}

TEST(DocFilters, FourPairsWithTheGraphicPatternList) {
  const std::string text = FilterTextFromResource(FindFilterResource(kDocFilters));
  const auto pairs = SplitFilterText(text);
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].label, "Album Files(*.alb)");
  EXPECT_EQ(pairs[0].pattern, "*.alb");
  EXPECT_EQ(pairs[1].label, "Graphic Files(" + pairs[1].pattern + ")");
  EXPECT_EQ(pairs[2].label, "Palette Files(*.pal)");
  EXPECT_EQ(pairs[3].label, "All Files (*.*)");
  EXPECT_EQ(pairs[3].pattern, "*.*");
  EXPECT_EQ(text.substr(0, 25), "Album Files(*.alb)|*.alb|");
}

TEST(GraphicOpenFilters, EveryTypeAndAllGraphics) {
  const std::string text = FilterTextFromResource(FindFilterResource(kGraphicOpenFilters));
  const auto pairs = SplitFilterText(text);
  // 31 original types, PNG and WebP, the newer types, "All Graphics", "All Files (*.*)"
  const int all = FindFilterIndex(text, kAllGraphicsLabel);
  ASSERT_EQ(all, int(pairs.size()) - 1);
  EXPECT_EQ(FindFilterIndex(text, "Micosoft Paint (*.msp)"), 17);
  EXPECT_EQ(FindFilterIndex(text, "PNG (*.png)"), 32);
  EXPECT_EQ(FindFilterIndex(text, "WebP (*.webp)"), 33);
  for (const char* label : {"HEIF (*.heic;*.heif)", "AVIF (*.avif)", "JPEG XL (*.jxl)", "Netpbm (*.pbm;*.pgm;*.ppm;*.pnm;*.pam)"})
    EXPECT_GT(FindFilterIndex(text, label), 33) << label;
  EXPECT_EQ(FindFilterIndex(text, "Nothing"), 0);
  EXPECT_EQ(pairs.back().label, "All Files (*.*)");

  // Each type's label names its pattern, and "All Graphics" covers every type (and "*.eps" and the
  // second names of JPEG and TIFF files).
  const std::string allGraphics = pairs[all - 1].pattern;
  std::set<std::string> covered;
  for (int i = 0; i < all - 1; ++i) {
    SCOPED_TRACE(pairs[i].label);
    const std::string& label = pairs[i].label;
    EXPECT_EQ(label.substr(label.size() - pairs[i].pattern.size() - 3), " (" + pairs[i].pattern + ")");
    for (const std::string& p : Patterns(pairs[i].pattern)) covered.insert(p);
  }
  covered.insert({"*.eps", "*.jpeg", "*.jpe", "*.tiff"});
  EXPECT_EQ(Patterns(allGraphics), covered);
  for (const char* p : {"*.pbm", "*.pgm", "*.ppm", "*.pnm", "*.pam"}) EXPECT_EQ(Patterns(allGraphics).count(p), 1u) << p;

  // File Open's "Graphic Files" pair offers the same list.
  const auto doc = SplitFilterText(FilterTextFromResource(FindFilterResource(kDocFilters)));
  EXPECT_EQ(doc[1].pattern, allGraphics);
  EXPECT_EQ(allGraphics.substr(0, 12), "*.bmp;*.cal;");
  EXPECT_NE(allGraphics.find("*.xbm;*.xwd;*.png;*.webp;*.jpeg;*.jpe;*.tiff"), std::string::npos);
  for (const char* p : {"*.heic", "*.heif", "*.avif", "*.jxl"}) EXPECT_TRUE(Patterns(allGraphics).count(p)) << p;
}

// The written name always ends in the chosen type's extension.
TEST(GraphicSaveAsFilters, NameEndsInTheTypesExtension) {
  struct Case {
    const char* path;
    const char* type;
    const char* written;
  } cases[] = {
      {"/tmp/t1.jpg", "*.png - PNG", "/tmp/t1.png"},  // another type's extension: replaced
      {"/tmp/t1", "*.png - PNG", "/tmp/t1.png"},      // none: appended
      {"/tmp/T1.JPG", "*.png - PNG", "/tmp/T1.png"},
      {"/tmp/t1.png", "*.png - PNG", "/tmp/t1.png"},  // its own: kept
      {"/tmp/t1.PNG", "*.png - PNG", "/tmp/t1.PNG"},
      {"/tmp/photo.jpeg", "*.jpg - Jpeg", "/tmp/photo.jpeg"},  // second names of the type's own
      {"/tmp/photo.JPE", "*.jpg - Jpeg", "/tmp/photo.JPE"},
      {"/tmp/scan.tiff", "*.tif - TIFF LZW", "/tmp/scan.tiff"},
      {"/tmp/scan.tiff", "*.jpg - Jpeg", "/tmp/scan.jpg"},
      {"/tmp/photo.jpeg", "*.tif - TIFF Uncompressed", "/tmp/photo.tif"},
      {"/tmp/holiday.2024", "*.gif - CompuServe Gif", "/tmp/holiday.2024.gif"},  // not a graphic extension: appended to
      {"/tmp/v1.5/picture", "*.bmp - BMP Uncompressed", "/tmp/v1.5/picture.bmp"},  // a dot in the folder
      {"/tmp/.hidden", "*.webp - WebP", "/tmp/.hidden.webp"},
      {"/tmp/x.bmp", "*.rle - BMP Compressed", "/tmp/x.rle"},
      {"/tmp/x.pic", "*.pct - MacIntosh Pict", "/tmp/x.pic"},
      {"/tmp/x.bmp", "All Files", "/tmp/x.bmp"},  // no extension to follow
      {"/tmp/x.pnm", "*.ppm - Portable Pixmap", "/tmp/x.pnm"},  // "pnm" names any netpbm file: kept for a PPM
      {"/tmp/x.pnm", "*.pgm - Portable Graymap", "/tmp/x.pgm"},
      {"/tmp/x.ppm", "*.pam - Portable Arbitrary Map", "/tmp/x.pam"},
      {"/tmp/x.pbm", "*.tif - TIFF Deflate", "/tmp/x.tif"},
      {"/tmp/phone.HEIC", "*.avif - AVIF", "/tmp/phone.avif"},
      {"/tmp/phone.heif", "*.jxl - JPEG XL", "/tmp/phone.jxl"},
      {"/tmp/web.avif", "*.jxl - JPEG XL", "/tmp/web.jxl"},
      {"/tmp/web.jxl", "*.avif - AVIF", "/tmp/web.avif"},
      {"/tmp/web.AVIF", "*.avif - AVIF", "/tmp/web.AVIF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " as " + c.type);
    EXPECT_EQ(NameForSaveAsType(c.path, c.type), c.written);
  }
  EXPECT_EQ(CanonicalExtension("*.JPEG"), "jpg");
  EXPECT_EQ(CanonicalExtension(".Tiff"), "tif");
  EXPECT_TRUE(IsGraphicExtension("JPE"));
  EXPECT_FALSE(IsGraphicExtension("txt"));
  for (const char* ext : {"pbm", "PGM", ".ppm", "*.pnm", "pam"}) EXPECT_TRUE(IsGraphicExtension(ext)) << ext;
  EXPECT_EQ(CanonicalExtension("PNM"), "ppm");
  EXPECT_EQ(CanonicalExtension(".HEIF"), "heic");
  for (const char* ext : {"avif", "jxl", "heic", "heif", "*.AVIF"}) EXPECT_TRUE(IsGraphicExtension(ext)) << ext;
  EXPECT_EQ(ExtensionOfType("*.avif - AVIF"), "avif");
  EXPECT_EQ(ExtensionOfType("*.jxl - JPEG XL"), "jxl");
}

TEST(GraphicSaveAsFilters, RowsAreTheResourceInOrder) {
  const std::string text = FilterTextFromResource(FindFilterResource(kGraphicSaveAsFilters));
  const auto pairs = SplitFilterText(text);
  const auto rows = SaveAsRows();
  ASSERT_EQ(pairs.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].text);
    EXPECT_EQ(pairs[i].label, rows[i].text);
    EXPECT_EQ(pairs[i].pattern, rows[i].pattern);
    // "*.ext - Name": the pattern leads the label.
    EXPECT_EQ(std::string(rows[i].text).rfind(std::string(rows[i].pattern) + " - ", 0), 0u);
    const imaging::FormatInfo* f = imaging::FindFormat(rows[i].format);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rows[i].depthMask, f->depthMask);
  }
  EXPECT_EQ(SaveAsRowOf(1)->format, 12);
  EXPECT_EQ(SaveAsRowOf(3)->format, 1);
  EXPECT_EQ(SaveAsRowOf(17)->format, 13);
  EXPECT_EQ(SaveAsRowOf(23)->format, 20);
  EXPECT_EQ(SaveAsRowOf(24)->format, imaging::kFormatPng);
  EXPECT_EQ(SaveAsRowOf(25)->format, imaging::kFormatWebp);
  EXPECT_EQ(SaveAsRowOf(0), nullptr);
  EXPECT_EQ(SaveAsRowOf(int(rows.size()) + 1), nullptr);
  // The newer rows, found by their labels after the design's.
  struct Newer {
    const char* label;
    int format;
    uint32_t mask;
  } newer[] = {
      {"*.pbm - Portable Bitmap", imaging::kFormatPbm, 0x0001},
      {"*.pgm - Portable Graymap", imaging::kFormatPgm, 0x0100},
      {"*.ppm - Portable Pixmap", imaging::kFormatPpm, 0x1000},
      {"*.pam - Portable Arbitrary Map", imaging::kFormatPam, 0x1000},
      {"*.tif - TIFF Deflate", imaging::kFormatTiffDeflate, 0x1111},
      {"*.tif - TIFF LZW Color", imaging::kFormatTiffLzwColor, 0x1111},
  };
  for (const Newer& n : newer) {
    SCOPED_TRACE(n.label);
    const int index = FindFilterIndex(text, n.label);
    ASSERT_GT(index, 25);
    EXPECT_EQ(SaveAsRowOf(index)->format, n.format);
    EXPECT_EQ(SaveAsRowOf(index)->depthMask, n.mask);
  }
  // The design's LZW row stays bilevel.
  EXPECT_EQ(SaveAsRowOf(FindFilterIndex(text, "*.tif - TIFF LZW"))->depthMask, 0x0001u);
  // The rows after WebP's, found by their labels.
  const int avif = FindFilterIndex(text, "*.avif - AVIF"), jxl = FindFilterIndex(text, "*.jxl - JPEG XL");
  ASSERT_GT(avif, 25);
  ASSERT_GT(jxl, 25);
  EXPECT_EQ(SaveAsRowOf(avif)->format, imaging::kFormatAvif);
  EXPECT_EQ(SaveAsRowOf(jxl)->format, imaging::kFormatJxl);
  EXPECT_EQ(SaveAsRowOf(avif)->depthMask, 0x1000u);
  EXPECT_EQ(SaveAsRowOf(jxl)->depthMask, 0x1000u);
  EXPECT_EQ(text.substr(0, 30), "*.bmp - BMP Compressed|*.bmp|*");
}

}  // namespace
