// Our own reader of the Exif TIFF structure: IFD0, the Exif and GPS directories and nothing else.
// Every offset is checked against the block before it is read; a bad entry is skipped, not trusted.
#include <cmath>
#include <cstring>

#include "imaging/PhotoTags.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr uint16_t kTagMake = 0x010F, kTagModel = 0x0110, kTagOrientation = 0x0112, kTagDateTime = 0x0132;
constexpr uint16_t kTagExifIfd = 0x8769, kTagGpsIfd = 0x8825;
constexpr uint16_t kTagExposure = 0x829A, kTagFNumber = 0x829D, kTagIso = 0x8827, kTagDateOriginal = 0x9003,
                   kTagFocalLength = 0x920A, kTagLensMake = 0xA433, kTagLensModel = 0xA434;
constexpr uint16_t kGpsLatRef = 1, kGpsLat = 2, kGpsLonRef = 3, kGpsLon = 4, kGpsAltRef = 5, kGpsAlt = 6;
// No directory in a real file comes close; a hostile count cannot make us walk for long.
constexpr uint32_t kMaxEntries = 1024;

enum Type : uint16_t {
  kByte = 1,
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kRational = 5,
  kUndefined = 7,
  kSLong = 9,
  kSRational = 10
};

size_t TypeSize(uint16_t type) {
  switch (type) {
    case kByte:
    case kAscii:
    case kUndefined:
      return 1;
    case kShort:
      return 2;
    case kLong:
    case kSLong:
      return 4;
    case kRational:
    case kSRational:
      return 8;
    default:
      return 0;
  }
}

class Tiff {
 public:
  Tiff(ByteView data, bool big) : data_(data), big_(big) {}
  bool has(size_t at, size_t n) const { return at <= data_.size() && n <= data_.size() - at; }
  uint16_t u16(size_t at) const {
    if (!has(at, 2)) return 0;
    const uint8_t* p = data_.data() + at;
    return big_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
  }
  uint32_t u32(size_t at) const {
    if (!has(at, 4)) return 0;
    const uint8_t* p = data_.data() + at;
    return big_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  const uint8_t* at(size_t at) const { return data_.data() + at; }

 private:
  ByteView data_;
  bool big_;
};

struct Entry {
  uint16_t tag = 0, type = 0;
  uint32_t count = 0;
  size_t value = 0;  // where the value's bytes start; checked to lie inside the block
};

// The entries of the directory at `offset`, each with its value in bounds; others are dropped.
template <class F>
void ForEntries(const Tiff& t, uint32_t offset, F&& f) {
  if (!t.has(offset, 2)) return;
  const uint32_t n = std::min<uint32_t>(t.u16(offset), kMaxEntries);
  for (uint32_t i = 0; i < n; ++i) {
    const size_t e = size_t(offset) + 2 + size_t(i) * 12;
    if (!t.has(e, 12)) return;
    Entry entry{t.u16(e), t.u16(e + 2), t.u32(e + 4), 0};
    const size_t unit = TypeSize(entry.type);
    if (unit == 0 || entry.count == 0) continue;
    const uint64_t bytes = uint64_t(unit) * entry.count;
    entry.value = bytes <= 4 ? e + 8 : t.u32(e + 8);
    if (bytes > SIZE_MAX || !t.has(entry.value, size_t(bytes))) continue;
    f(entry);
  }
}

uint32_t UnsignedOf(const Tiff& t, const Entry& e, uint32_t i = 0) {
  if (i >= e.count) return 0;
  switch (e.type) {
    case kByte:
    case kUndefined:
      return *t.at(e.value + i);
    case kShort:
      return t.u16(e.value + 2 * size_t(i));
    case kLong:
      return t.u32(e.value + 4 * size_t(i));
    default:
      return 0;
  }
}

// A rational as a double; false for another type, a zero denominator or a value past the count.
bool RationalOf(const Tiff& t, const Entry& e, uint32_t i, double* v, uint32_t* num = nullptr,
                uint32_t* den = nullptr) {
  if ((e.type != kRational && e.type != kSRational) || i >= e.count) return false;
  const uint32_t n = t.u32(e.value + 8 * size_t(i)), d = t.u32(e.value + 8 * size_t(i) + 4);
  if (d == 0) return false;
  *v = e.type == kSRational ? double(int32_t(n)) / double(int32_t(d)) : double(n) / double(d);
  if (num) *num = n;
  if (den) *den = d;
  return std::isfinite(*v);
}

// Text up to its first NUL, printable bytes only, trailing blanks dropped.
std::string TextOf(const Tiff& t, const Entry& e) {
  if (e.type != kAscii && e.type != kUndefined && e.type != kByte) return {};
  std::string s;
  const uint8_t* p = t.at(e.value);
  for (uint32_t i = 0; i < e.count && p[i] != 0; ++i) s.push_back(p[i] >= 0x20 && p[i] != 0x7F ? char(p[i]) : '?');
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool Header(ByteView data, bool* big, uint32_t* ifd0) {
  if (data.size() < 8) return false;
  if (data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0)
    *big = false;
  else if (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42)
    *big = true;
  else
    return false;
  *ifd0 = Tiff(data, *big).u32(4);
  return true;
}

}  // namespace

int ExifOrientation(ByteView exif) {
  bool big = false;
  uint32_t ifd0 = 0;
  if (!Header(exif, &big, &ifd0)) return 1;
  const Tiff t(exif, big);
  int orientation = 1;
  ForEntries(t, ifd0, [&](const Entry& e) {
    if (e.tag != kTagOrientation) return;
    const uint32_t v = UnsignedOf(t, e);
    if (v >= 1 && v <= 8) orientation = int(v);
  });
  return orientation;
}

bool ParseExif(const uint8_t* data, size_t size, PhotoTags* tags) {
  if (!data) return false;
  const ByteView exif(data, size);
  bool big = false;
  uint32_t ifd0 = 0;
  if (!Header(exif, &big, &ifd0)) return false;
  const Tiff t(exif, big);
  uint32_t exifIfd = 0, gpsIfd = 0;
  std::string dateTime, lensMake;
  ForEntries(t, ifd0, [&](const Entry& e) {
    switch (e.tag) {
      case kTagMake:
        tags->make = TextOf(t, e);
        break;
      case kTagModel:
        tags->model = TextOf(t, e);
        break;
      case kTagDateTime:
        dateTime = TextOf(t, e);
        break;
      case kTagOrientation:
        if (uint32_t v = UnsignedOf(t, e); v >= 1 && v <= 8) tags->orientation = int(v);
        break;
      case kTagExifIfd:
        exifIfd = UnsignedOf(t, e);
        break;
      case kTagGpsIfd:
        gpsIfd = UnsignedOf(t, e);
        break;
    }
  });
  // The sub-directories are read once each, and only when they are not IFD0 itself.
  if (exifIfd != 0 && exifIfd != ifd0) {
    ForEntries(t, exifIfd, [&](const Entry& e) {
      double v = 0;
      switch (e.tag) {
        case kTagExposure:
          if (uint32_t n = 0, d = 0; RationalOf(t, e, 0, &v, &n, &d) && v > 0)
            tags->exposureNum = n, tags->exposureDen = d;
          break;
        case kTagFNumber:
          if (RationalOf(t, e, 0, &v) && v > 0) tags->fNumber = v;
          break;
        case kTagFocalLength:
          if (RationalOf(t, e, 0, &v) && v > 0) tags->focalLength = v;
          break;
        case kTagIso:
          tags->iso = int(UnsignedOf(t, e));
          break;
        case kTagDateOriginal:
          tags->dateTaken = TextOf(t, e);
          break;
        case kTagLensModel:
          tags->lens = TextOf(t, e);
          break;
        case kTagLensMake:
          lensMake = TextOf(t, e);
          break;
      }
    });
  }
  if (tags->dateTaken.empty()) tags->dateTaken = dateTime;
  if (tags->lens.empty()) tags->lens = lensMake;
  if (gpsIfd != 0 && gpsIfd != ifd0 && gpsIfd != exifIfd) {
    char latRef = 0, lonRef = 0;
    int altRef = 0;
    double lat = -1, lon = -1, alt = 0;
    bool haveAlt = false;
    auto degrees = [&](const Entry& e, double* out) {
      double d = 0, m = 0, s = 0;
      if (e.count < 3 || !RationalOf(t, e, 0, &d) || !RationalOf(t, e, 1, &m) || !RationalOf(t, e, 2, &s)) return;
      *out = d + m / 60 + s / 3600;
    };
    ForEntries(t, gpsIfd, [&](const Entry& e) {
      switch (e.tag) {
        case kGpsLatRef:
          latRef = e.type == kAscii ? char(*t.at(e.value)) : 0;
          break;
        case kGpsLonRef:
          lonRef = e.type == kAscii ? char(*t.at(e.value)) : 0;
          break;
        case kGpsLat:
          degrees(e, &lat);
          break;
        case kGpsLon:
          degrees(e, &lon);
          break;
        case kGpsAltRef:
          altRef = int(UnsignedOf(t, e));
          break;
        case kGpsAlt:
          haveAlt = RationalOf(t, e, 0, &alt);
          break;
      }
    });
    if ((latRef == 'N' || latRef == 'S') && (lonRef == 'E' || lonRef == 'W') && lat >= 0 && lat <= 90 && lon >= 0 &&
        lon <= 180) {
      tags->hasGps = true;
      tags->latitude = latRef == 'S' ? -lat : lat;
      tags->longitude = lonRef == 'W' ? -lon : lon;
      if (haveAlt) tags->hasAltitude = true, tags->altitude = altRef == 1 ? -alt : alt;
    }
  }
  return true;
}

}  // namespace imaging
