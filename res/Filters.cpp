// The filter-list resources, byte for byte, and the "|" texts the file dialogs take.
#include "res/Filters.h"

#include <cctype>
#include <iterator>

#include "imaging/Imaging.h"

namespace res {

namespace {

// The graphic pattern list; PNG and WebP, then the second names of JPEG and TIFF files follow the
// original 33 patterns, then HEIF (both names), AVIF, JPEG XL and the netpbm family.
#define TESSARAN_GRAPHIC_PATTERNS                                                                         \
  "*.bmp;*.cal;*.clp;*.cut;*.dcx;*.dib;*.eps;*.fif;*.gif;*.gx2;*.ica;*.ico;*.iff;*.img;*.jpg;*.kfx;*.lv;" \
  "*.mac;*.msp;*.pcd;*.pct;*.pcx;*.pic;*.xpm;*.psd;*.ras;*.rle;*.tga;*.tif;*.wmf;*.wpg;*.xbm;*.xwd;"      \
  "*.png;*.webp;*.jpeg;*.jpe;*.tiff;*.heic;*.heif;*.avif;*.jxl;*.pbm;*.pgm;*.ppm;*.pnm;*.pam"

// Each piece is its own literal, so that "\0" never runs into a following digit.
constexpr char kDocFiltersData[] =
    "Album Files(*.alb)" "\0" "*.alb" "\0"
    "Graphic Files(" TESSARAN_GRAPHIC_PATTERNS ")" "\0" TESSARAN_GRAPHIC_PATTERNS "\0"
    "Palette Files(*.pal)" "\0" "*.pal" "\0"
    "All Files (*.*)" "\0" "*.*" "\0"
    "\0";

constexpr char kGraphicOpenFiltersData[] =
    "Bitmap (*.bmp)" "\0" "*.bmp" "\0"
    "CALS (*.cal)" "\0" "*.cal" "\0"
    "Clipboard (*.clp)" "\0" "*.clp" "\0"
    "DCX (*.dcx)" "\0" "*.dcx" "\0"
    "DIB (*.dib)" "\0" "*.dib" "\0"
    "Fractal (*.fif)" "\0" "*.fif" "\0"
    "GEM IMG (*.img)" "\0" "*.img" "\0"
    "GIF (*.gif)" "\0" "*.gif" "\0"
    "Halo Cut (*.cut)" "\0" "*.cut" "\0"
    "ICOA (*.ica)" "\0" "*.ica" "\0"
    "Icon (*.ico)" "\0" "*.ico" "\0"
    "IFF ILBM (*.iff)" "\0" "*.iff" "\0"
    "JPEG (*.jpg)" "\0" "*.jpg" "\0"
    "KOFAX (*.kfx)" "\0" "*.kfx" "\0"
    "Laser Data (*.lv)" "\0" "*.lv" "\0"
    "MAC Paint (*.mac)" "\0" "*.mac" "\0"
    "Micosoft Paint (*.msp)" "\0" "*.msp" "\0"
    "RLE DIB (*.rle)" "\0" "*.rle" "\0"
    "Paintbrush (*.pcx)" "\0" "*.pcx" "\0"
    "Photo CD (*.pcd)" "\0" "*.pcd" "\0"
    "PhotoShop (*.psd)" "\0" "*.psd" "\0"
    "PICT (*.pct;*.pic)" "\0" "*.pct;*.pic" "\0"
    "Pixmap (*.xpm)" "\0" "*.xpm" "\0"
    "Sun Raster (*.ras)" "\0" "*.ras" "\0"
    "Story Board (*.gx2)" "\0" "*.gx2" "\0"
    "TIFF (*.tif)" "\0" "*.tif" "\0"
    "TGA (*.tga)" "\0" "*.tga" "\0"
    "Windows MetaFile (*.wmf)" "\0" "*.wmf" "\0"
    "WordPerfect MetaFile (*.wpg)" "\0" "*.wpg" "\0"
    "X Bitmap (*.xbm)" "\0" "*.xbm" "\0"
    "X Window Dump (*.xwd)" "\0" "*.xwd" "\0"
    "PNG (*.png)" "\0" "*.png" "\0"
    "WebP (*.webp)" "\0" "*.webp" "\0"
    "HEIF (*.heic;*.heif)" "\0" "*.heic;*.heif" "\0"
    "AVIF (*.avif)" "\0" "*.avif" "\0"
    "JPEG XL (*.jxl)" "\0" "*.jxl" "\0"
    "Netpbm (*.pbm;*.pgm;*.ppm;*.pnm;*.pam)" "\0" "*.pbm;*.pgm;*.ppm;*.pnm;*.pam" "\0"
    "All Graphics" "\0" TESSARAN_GRAPHIC_PATTERNS "\0"
    "All Files (*.*)" "\0" "*.*" "\0"
    "\0";

constexpr std::string_view kGraphicPatterns = TESSARAN_GRAPHIC_PATTERNS;

#undef TESSARAN_GRAPHIC_PATTERNS

// Second names of an extension: the files of one type.
struct ExtensionAlias {
  std::string_view alias, extension;
};
constexpr ExtensionAlias kAliases[] = {{"jpeg", "jpg"}, {"jpe", "jpg"}, {"tiff", "tif"}, {"pic", "pct"}, {"heif", "heic"},
                                     // Any netpbm file opens as "pnm"; a picture saved under that name is a PPM.
                                     {"pnm", "ppm"}};

constexpr SaveAsRow kSaveAsRows[] = {
    {"*.bmp - BMP Compressed", "*.bmp", 12, 0x0110},
    {"*.rle - BMP Compressed", "*.rle", 12, 0x0110},
    {"*.bmp - BMP Uncompressed", "*.bmp", 1, 0x1111},
    {"*.tif - TIFF Uncompressed", "*.tif", 0, 0x1111},
    {"*.tif - TIFF Huffman", "*.tif", 7, 0x0001},
    {"*.tif - TIFF G3 FAX", "*.tif", 8, 0x0001},
    {"*.tif - TIFF G4 FAX", "*.tif", 10, 0x0001},
    {"*.tif - TIFF LZW", "*.tif", 9, 0x0001},
    {"*.tif - TIFF Packed Bits", "*.tif", 16, 0x0001},
    {"*.cal - Cals", "*.cal", 18, 0x0001},
    {"*.pct - MacIntosh Pict", "*.pct", 15, 0x1111},
    {"*.pcx - PaintBrush", "*.pcx", 2, 0x1111},
    {"*.gif - CompuServe Gif", "*.gif", 4, 0x0110},
    {"*.tga - TrueVision", "*.tga", 3, 0x1100},
    {"*.wpg - Word Perfect", "*.wpg", 5, 0x0111},
    {"*.wmf - Meta File", "*.wmf", 6, 0x1111},
    {"*.jpg - Jpeg", "*.jpg", 13, 0x1000},
    {"*.clp - Clip Board", "*.clp", 27, 0x1111},
    {"*.ico - Windows Icon", "*.ico", 25, 0x0010},
    {"*.ras - Sun Raster", "*.ras", 37, 0x1101},
    {"*.xwd - X Window Dump", "*.xwd", 36, 0x1111},
    {"*.xpm - X Pixmap", "*.xpm", 35, 0x0100},
    {"*.xbm - X Bitmap", "*.xbm", 20, 0x0001},
    {"*.png - PNG", "*.png", imaging::kFormatPng, 0x1111},
    {"*.webp - WebP", "*.webp", imaging::kFormatWebp, 0x1000},
    {"*.avif - AVIF", "*.avif", imaging::kFormatAvif, 0x1000},
    {"*.jxl - JPEG XL", "*.jxl", imaging::kFormatJxl, 0x1000},
    {"*.pbm - Portable Bitmap", "*.pbm", imaging::kFormatPbm, 0x0001},
    {"*.pgm - Portable Graymap", "*.pgm", imaging::kFormatPgm, 0x0100},
    {"*.ppm - Portable Pixmap", "*.ppm", imaging::kFormatPpm, 0x1000},
    {"*.pam - Portable Arbitrary Map", "*.pam", imaging::kFormatPam, 0x1000},
    {"*.tif - TIFF Deflate", "*.tif", imaging::kFormatTiffDeflate, 0x1111},
    {"*.tif - TIFF LZW Color", "*.tif", imaging::kFormatTiffLzwColor, 0x1111},
};

// The Save As resource is the rows' text and pattern pairs.
constexpr char kGraphicSaveAsFiltersData[] =
    "*.bmp - BMP Compressed" "\0" "*.bmp" "\0"
    "*.rle - BMP Compressed" "\0" "*.rle" "\0"
    "*.bmp - BMP Uncompressed" "\0" "*.bmp" "\0"
    "*.tif - TIFF Uncompressed" "\0" "*.tif" "\0"
    "*.tif - TIFF Huffman" "\0" "*.tif" "\0"
    "*.tif - TIFF G3 FAX" "\0" "*.tif" "\0"
    "*.tif - TIFF G4 FAX" "\0" "*.tif" "\0"
    "*.tif - TIFF LZW" "\0" "*.tif" "\0"
    "*.tif - TIFF Packed Bits" "\0" "*.tif" "\0"
    "*.cal - Cals" "\0" "*.cal" "\0"
    "*.pct - MacIntosh Pict" "\0" "*.pct" "\0"
    "*.pcx - PaintBrush" "\0" "*.pcx" "\0"
    "*.gif - CompuServe Gif" "\0" "*.gif" "\0"
    "*.tga - TrueVision" "\0" "*.tga" "\0"
    "*.wpg - Word Perfect" "\0" "*.wpg" "\0"
    "*.wmf - Meta File" "\0" "*.wmf" "\0"
    "*.jpg - Jpeg" "\0" "*.jpg" "\0"
    "*.clp - Clip Board" "\0" "*.clp" "\0"
    "*.ico - Windows Icon" "\0" "*.ico" "\0"
    "*.ras - Sun Raster" "\0" "*.ras" "\0"
    "*.xwd - X Window Dump" "\0" "*.xwd" "\0"
    "*.xpm - X Pixmap" "\0" "*.xpm" "\0"
    "*.xbm - X Bitmap" "\0" "*.xbm" "\0"
    "*.png - PNG" "\0" "*.png" "\0"
    "*.webp - WebP" "\0" "*.webp" "\0"
    "*.avif - AVIF" "\0" "*.avif" "\0"
    "*.jxl - JPEG XL" "\0" "*.jxl" "\0"
    "*.pbm - Portable Bitmap" "\0" "*.pbm" "\0"
    "*.pgm - Portable Graymap" "\0" "*.pgm" "\0"
    "*.ppm - Portable Pixmap" "\0" "*.ppm" "\0"
    "*.pam - Portable Arbitrary Map" "\0" "*.pam" "\0"
    "*.tif - TIFF Deflate" "\0" "*.tif" "\0"
    "*.tif - TIFF LZW Color" "\0" "*.tif" "\0"
    "\0";

// A literal's own terminating NUL is not part of the resource.
template <size_t N>
constexpr std::string_view Bytes(const char (&data)[N]) {
  return std::string_view(data, N - 1);
}

struct NamedResource {
  std::string_view name;
  std::string_view bytes;
};
constexpr NamedResource kResources[] = {
    {kDocFilters, Bytes(kDocFiltersData)},
    {kGraphicOpenFilters, Bytes(kGraphicOpenFiltersData)},
    {kGraphicSaveAsFilters, Bytes(kGraphicSaveAsFiltersData)},
};

}  // namespace

std::string g_strDocFilters;
std::string g_strGraphicOpenFilters;
std::string g_strGraphicSaveAsFilters;

std::string_view FindFilterResource(std::string_view name) {
  for (const NamedResource& r : kResources)
    if (r.name == name) return r.bytes;
  return {};
}

std::string FilterTextFromResource(std::string_view bytes) {
  const size_t end = bytes.find(std::string_view("\0\0", 2));
  if (end == std::string_view::npos) return std::string();
  std::string text(bytes.substr(0, end + 2));
  for (char& c : text)
    if (c == '\0') c = '|';
  return text;
}

void LoadFilterText(std::string_view name, std::string& text) {
  if (!text.empty()) return;
  const std::string_view bytes = FindFilterResource(name);
  if (bytes.empty()) return;
  text = FilterTextFromResource(bytes);
}

void LoadFilterTexts() {
  LoadFilterText(kGraphicOpenFilters, g_strGraphicOpenFilters);
  LoadFilterText(kGraphicSaveAsFilters, g_strGraphicSaveAsFilters);
  LoadFilterText(kDocFilters, g_strDocFilters);
}

void ClearFilterTexts() {
  g_strDocFilters.clear();
  g_strGraphicOpenFilters.clear();
  g_strGraphicSaveAsFilters.clear();
}

std::span<const SaveAsRow> SaveAsRows() { return kSaveAsRows; }

std::string ExtensionOfType(std::string_view typeText) {
  if (typeText.size() < 5 || typeText.substr(0, 2) != "*.") return {};
  // Up to the blank before the type's name: three letters for most, four for WebP's and AVIF's.
  const size_t end = typeText.find(' ', 2);
  return std::string(typeText.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2));
}

std::string CanonicalExtension(std::string_view extension) {
  if (extension.substr(0, 2) == "*.")
    extension.remove_prefix(2);
  else if (extension.substr(0, 1) == ".")
    extension.remove_prefix(1);
  std::string ext(extension);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const ExtensionAlias& a : kAliases)
    if (ext == a.alias) return std::string(a.extension);
  return ext;
}

bool IsGraphicExtension(std::string_view extension) {
  const std::string ext = CanonicalExtension(extension);
  if (ext.empty()) return false;
  for (size_t pos = 0; pos < kGraphicPatterns.size();) {
    size_t end = kGraphicPatterns.find(';', pos);
    if (end == std::string_view::npos) end = kGraphicPatterns.size();
    if (CanonicalExtension(kGraphicPatterns.substr(pos, end - pos)) == ext) return true;
    pos = end + 1;
  }
  return false;
}

std::string NameForSaveAsType(std::string_view path, std::string_view typeText) {
  const std::string ext = ExtensionOfType(typeText);
  if (ext.empty()) return std::string(path);
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot != std::string_view::npos && dot > nameStart) {
    const std::string_view current = path.substr(dot + 1);
    if (CanonicalExtension(current) == CanonicalExtension(ext)) return std::string(path);
    if (IsGraphicExtension(current)) return std::string(path.substr(0, dot + 1)) + ext;
  }
  return std::string(path) + "." + ext;
}

const SaveAsRow* SaveAsRowOf(int filterIndex) {
  if (filterIndex < 1 || filterIndex > int(std::size(kSaveAsRows))) return nullptr;
  return &kSaveAsRows[filterIndex - 1];
}

std::vector<FilterPair> SplitFilterText(std::string_view text) {
  std::vector<FilterPair> pairs;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t labelEnd = text.find('|', pos);
    if (labelEnd == std::string_view::npos || labelEnd == pos) break;  // the closing "||"
    const size_t patternEnd = text.find('|', labelEnd + 1);
    if (patternEnd == std::string_view::npos) break;
    pairs.push_back({std::string(text.substr(pos, labelEnd - pos)),
                     std::string(text.substr(labelEnd + 1, patternEnd - labelEnd - 1))});
    pos = patternEnd + 1;
  }
  return pairs;
}

int FindFilterIndex(std::string_view text, std::string_view label) {
  const std::vector<FilterPair> pairs = SplitFilterText(text);
  for (size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i].label == label) return int(i) + 1;
  return 0;
}

int FindAllGraphicsFilter(std::string_view text) {
  const std::vector<FilterPair> pairs = SplitFilterText(text);
  for (size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i].label == kAllGraphicsLabel || pairs[i].label.rfind(kGraphicFilesLabelStart, 0) == 0) return int(i) + 1;
  return 0;
}

}  // namespace res
