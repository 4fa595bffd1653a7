// X Pixmap (format 35): XPM3 C source. Reads any characters per pixel and "c" (or grey / mono)
// colour keys given as #RGB forms or X colour names, None read as white; 256 colours or fewer give
// an 8-bit image, more a 24-bit one. Writes 8-bit images with the colours they use.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "imaging/codecs/X11Colors.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr size_t kSniffBytes = 512;
constexpr int kMaxCharsPerPixel = 64;

std::string_view Text(ByteView data) { return {reinterpret_cast<const char*>(data.data()), data.size()}; }

int Identify(ByteView data) {
  std::string_view head = Text(data.subspan(0, std::min(data.size(), kSniffBytes)));
  const size_t at = head.find("/* XPM */");
  if (at == std::string_view::npos) return -1;
  for (size_t i = 0; i < at; ++i)
    if (!std::isspace(static_cast<unsigned char>(head[i]))) return -1;
  return 35;
}

// Walks the quoted strings of the array, skipping comments and everything between strings.
class Strings {
 public:
  explicit Strings(std::string_view text) : t_(text) {
    const size_t brace = t_.find('{');
    pos_ = brace == std::string_view::npos ? t_.size() : brace + 1;
  }
  bool next(std::string_view* s) {
    while (pos_ < t_.size()) {
      const char c = t_[pos_];
      if (c == '"') {
        const size_t start = ++pos_;
        while (pos_ < t_.size() && t_[pos_] != '"') pos_ += t_[pos_] == '\\' ? 2 : 1;
        if (pos_ >= t_.size()) return false;
        *s = t_.substr(start, pos_ - start);
        ++pos_;
        return true;
      }
      if (c == '}') return false;
      if (c == '/' && pos_ + 1 < t_.size() && t_[pos_ + 1] == '*') {
        const size_t end = t_.find("*/", pos_ + 2);
        pos_ = end == std::string_view::npos ? t_.size() : end + 2;
        continue;
      }
      ++pos_;
    }
    return false;
  }

 private:
  std::string_view t_;
  size_t pos_ = 0;
};

struct XpmHeader {
  int64_t width = 0, height = 0, colors = 0, cpp = 0;
  int outBits = 0;
};

bool ReadNumber(std::string_view s, size_t* p, int64_t* v) {
  while (*p < s.size() && std::isspace(static_cast<unsigned char>(s[*p]))) ++*p;
  size_t digits = 0;
  *v = 0;
  while (*p < s.size() && s[*p] >= '0' && s[*p] <= '9') {
    if (digits++ < 10) *v = *v * 10 + (s[*p] - '0');
    ++*p;
  }
  return digits > 0 && digits <= 10;
}

int ParseValues(Strings* strings, XpmHeader* h) {
  std::string_view values;
  if (!strings->next(&values)) return kErrCorrupt;
  size_t p = 0;
  if (!ReadNumber(values, &p, &h->width) || !ReadNumber(values, &p, &h->height) ||
      !ReadNumber(values, &p, &h->colors) || !ReadNumber(values, &p, &h->cpp))
    return kErrCorrupt;
  if (h->colors < 1 || h->cpp < 1 || h->cpp > kMaxCharsPerPixel) return kErrCorrupt;
  h->outBits = h->colors <= 256 ? 8 : 24;
  return CheckImageSize(h->width, h->height, h->outBits);
}

int ReadHeader(ByteView data, ImageInfo* info) {
  Strings strings(Text(data));
  XpmHeader h;
  if (int s = ParseValues(&strings, &h); s < 0) return s;
  info->width = int(h.width);
  info->height = int(h.height);
  info->bits = h.outBits;
  return kOk;
}

// A colour value: #RGB in 1 to 4 hex digits per channel, a name, or None (white). False if unknown.
bool ParseColor(std::string_view v, Rgbq* out) {
  if (!v.empty() && v[0] == '#') {
    v.remove_prefix(1);
    const size_t n = v.size() / 3;
    if (n < 1 || n > 4 || v.size() % 3) return false;
    uint8_t c[3];
    for (int k = 0; k < 3; ++k) {
      uint32_t x = 0;
      for (size_t i = 0; i < n; ++i) {
        const char ch = v[k * n + i];
        const int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                      : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
        if (d < 0) return false;
        x = x << 4 | uint32_t(d);
      }
      c[k] = n == 1 ? uint8_t(x * 17) : uint8_t(x >> (4 * (n - 2)));
    }
    *out = Rgbq{c[2], c[1], c[0], 0};
    return true;
  }
  std::string name;
  for (char ch : v)
    if (!std::isspace(static_cast<unsigned char>(ch))) name.push_back(char(std::tolower(static_cast<unsigned char>(ch))));
  if (name == "none") {
    *out = Rgbq{255, 255, 255, 0};
    return true;
  }
  uint8_t r, g, b;
  if (!LookupX11Color(name, &r, &g, &b)) return false;
  *out = Rgbq{b, g, r, 0};
  return true;
}

// The colour of one colour line after its characters: "c" preferred, then grey, then mono.
Rgbq LineColor(std::string_view rest) {
  std::string_view best;
  int bestRank = 99;
  std::string_view key, value;
  size_t valueStart = 0, valueEnd = 0;
  auto flush = [&] {
    if (key.empty()) return;
    value = rest.substr(valueStart, valueEnd - valueStart);
    const int rank = key == "c" ? 0 : key == "g" ? 1 : key == "g4" ? 2 : key == "m" ? 3 : 99;
    if (rank < bestRank && !value.empty()) best = value, bestRank = rank;
  };
  size_t p = 0;
  while (p < rest.size()) {
    while (p < rest.size() && std::isspace(static_cast<unsigned char>(rest[p]))) ++p;
    const size_t start = p;
    while (p < rest.size() && !std::isspace(static_cast<unsigned char>(rest[p]))) ++p;
    if (start == p) break;
    std::string_view word = rest.substr(start, p - start);
    const bool isKey = word == "c" || word == "m" || word == "g" || word == "g4" || word == "s";
    if (isKey && (key.empty() || valueEnd > valueStart)) {
      flush();
      key = word;
      valueStart = valueEnd = p;
      while (valueStart < rest.size() && std::isspace(static_cast<unsigned char>(rest[valueStart]))) ++valueStart;
      valueEnd = valueStart;
    } else if (!key.empty()) {
      valueEnd = p;
    }
  }
  flush();
  Rgbq c{0, 0, 0, 0};
  ParseColor(best, &c);  // an unknown name stays black
  return c;
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  Strings strings(Text(data));
  XpmHeader h;
  if (int s = ParseValues(&strings, &h); s < 0) return s;
  const size_t cpp = size_t(h.cpp);
  const int w = int(h.width), hgt = int(h.height);

  // Colour lines, keyed by their characters.
  std::vector<Rgbq> colors;
  std::vector<int> small(cpp == 1 ? 256 : cpp == 2 ? 65536 : 0, -1);
  std::unordered_map<std::string_view, int> large;
  for (int64_t i = 0; i < h.colors; ++i) {
    std::string_view line;
    if (!strings.next(&line) || line.size() < cpp) return kErrCorrupt;
    std::string_view chars = line.substr(0, cpp);
    const int index = int(colors.size());
    if (cpp == 1) small[uint8_t(chars[0])] = index;
    else if (cpp == 2) small[size_t(uint8_t(chars[0])) << 8 | uint8_t(chars[1])] = index;
    else large.emplace(chars, index);
    colors.push_back(LineColor(line.substr(cpp)));
  }

  // Every row is a string of width × cpp characters and a delimiter: a shorter file is refused before
  // the picture is allocated.
  if (int s = CheckDataHolds(data.size(), uint64_t(hgt) * (uint64_t(w) * cpp + 1)); s < 0) return s;
  Raster r;
  if (int s = Raster::Create(w, hgt, h.outBits, &r); s < 0) return s;
  if (h.outBits == 8)
    for (size_t i = 0; i < colors.size(); ++i) r.palette()[i] = colors[i];
  auto indexOf = [&](const char* p) -> int {
    int k;
    if (cpp == 1) k = small[uint8_t(p[0])];
    else if (cpp == 2) k = small[size_t(uint8_t(p[0])) << 8 | uint8_t(p[1])];
    else {
      const auto it = large.find(std::string_view(p, cpp));
      k = it == large.end() ? -1 : it->second;
    }
    return k < 0 ? 0 : k;  // an undefined pixel takes the first colour
  };
  for (int y = 0; y < hgt; ++y) {
    std::string_view line;
    if (!strings.next(&line)) {
      if (y == 0) return kErrCorrupt;
      *out = std::move(r);
      return kPartial;  // keep the rows that were there
    }
    const int n = int(std::min<size_t>(size_t(w), line.size() / cpp));
    uint8_t* d = r.row(y);
    const char* p = line.data();
    if (h.outBits == 8) {
      for (int x = 0; x < n; ++x, p += cpp) d[x] = uint8_t(indexOf(p));
    } else {
      for (int x = 0; x < n; ++x, p += cpp) {
        const Rgbq c = colors[size_t(indexOf(p))];
        d[3 * x] = c.blue, d[3 * x + 1] = c.green, d[3 * x + 2] = c.red;
      }
    }
  }
  *out = std::move(r);
  return kOk;
}

// Characters for pixels: printable, and neither quote nor backslash.
constexpr char kChars[] =
    " .XoO+@#$%&*=-;:>,<1234567890qwertyuipasdfghjklzxcvbnmMNBVCZASDFGHJKLPIUYTREWQ!~^/()_`'][{}|";
constexpr int kCharCount = sizeof kChars - 1;

int Encode(const Raster& img, const EncodeOptions&, Bytes* out) {
  const int w = img.width(), hgt = img.height();
  // Only the colours the picture uses are written.
  bool used[256] = {};
  for (int y = 0; y < hgt; ++y) {
    const uint8_t* s = img.row(y);
    for (int x = 0; x < w; ++x) used[s[x]] = true;
  }
  int code[256];
  int n = 0;
  for (int i = 0; i < 256; ++i) code[i] = used[i] ? n++ : -1;
  const int cpp = n <= kCharCount ? 1 : 2;

  auto put = [&](std::string_view s) { out->insert(out->end(), s.begin(), s.end()); };
  char buf[96];
  put("/* XPM */\nstatic char *image[] = {\n");
  put(std::string_view(buf, size_t(std::snprintf(buf, sizeof buf, "\"%d %d %d %d\",\n", w, hgt, n, cpp))));
  for (int i = 0; i < 256; ++i) {
    if (code[i] < 0) continue;
    const Rgbq c = img.palette()[i];
    const int k = code[i];
    const char c0 = cpp == 1 ? kChars[k] : kChars[k / kCharCount];
    int len = cpp == 1 ? std::snprintf(buf, sizeof buf, "\"%c c #%02X%02X%02X\",\n", c0, c.red, c.green, c.blue)
                       : std::snprintf(buf, sizeof buf, "\"%c%c c #%02X%02X%02X\",\n", c0, kChars[k % kCharCount],
                                       c.red, c.green, c.blue);
    put(std::string_view(buf, size_t(len)));
  }
  out->reserve(out->size() + size_t(hgt) * (size_t(w) * size_t(cpp) + 4) + 4);
  for (int y = 0; y < hgt; ++y) {
    const uint8_t* s = img.row(y);
    const size_t at = out->size();
    out->resize(at + size_t(w) * size_t(cpp) + 2);
    char* d = reinterpret_cast<char*>(out->data() + at);
    *d++ = '"';
    if (cpp == 1) {
      for (int x = 0; x < w; ++x) *d++ = kChars[code[s[x]]];
    } else {
      for (int x = 0; x < w; ++x) {
        const int k = code[s[x]];
        *d++ = kChars[k / kCharCount];
        *d++ = kChars[k % kCharCount];
      }
    }
    *d++ = '"';
    put(y + 1 < hgt ? ",\n" : "\n");
  }
  put("};\n");
  return kOk;
}

}  // namespace

extern const Reader kXpmReader{"X Pixmap", 1, Identify, ReadHeader, Decode};
extern const Writer kXpmWriter{35, Encode};

}  // namespace imaging
