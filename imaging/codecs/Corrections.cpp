// The load's corrections of what a reader found: an embedded colour profile converted to sRGB with
// Little CMS (perceptual intent), then the picture turned upright by its orientation tag.
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "imaging/codecs/pcodecs.h"
#include "imaging/ops/Parallel.h"
#include "imaging/ops/pgeometry.h"

namespace imaging {

namespace {

using ProfilePtr = std::unique_ptr<void, decltype(&cmsCloseProfile)>;

ProfilePtr Profile(cmsHPROFILE p) { return ProfilePtr(p, cmsCloseProfile); }

// sRGB's tone curve (IEC 61966-2.1) as lcms2's parametric type 4.
cmsToneCurve* SrgbCurve() {
  const cmsFloat64Number p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, p);
}

bool Near(const cmsCIEXYZ* a, const cmsCIEXYZ* b) {
  constexpr double kTolerance = 0.002;
  return std::fabs(a->X - b->X) < kTolerance && std::fabs(a->Y - b->Y) < kTolerance &&
         std::fabs(a->Z - b->Z) < kTolerance;
}

bool SameCurve(const cmsToneCurve* a, const cmsToneCurve* b) {
  for (int i = 0; i <= 32; ++i) {
    const float x = float(i) / 32;
    if (std::fabs(cmsEvalToneCurveFloat(a, x) - cmsEvalToneCurveFloat(b, x)) > 0.002f) return false;
  }
  return true;
}

// A matrix-and-curves RGB profile whose colorants and tone curves are sRGB's: converting would change
// nothing but rounding. A profile with lookup tables is never taken for sRGB.
bool IsSrgb(cmsHPROFILE p) {
  static const cmsSignature kTables[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag};
  for (cmsSignature t : kTables)
    if (cmsIsTag(p, cmsTagSignature(t))) return false;
  ProfilePtr srgb = Profile(cmsCreate_sRGBProfile());
  static const cmsTagSignature kColorants[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  static const cmsTagSignature kCurves[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int c = 0; c < 3; ++c) {
    auto* mine = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, kColorants[c]));
    auto* ref = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), kColorants[c]));
    auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(p, kCurves[c]));
    auto* refCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), kCurves[c]));
    if (!mine || !ref || !curve || !refCurve || !Near(mine, ref) || !SameCurve(curve, refCurve)) return false;
  }
  return true;
}

enum class Kind { kBgr, kGrey };

// A matrix-and-curves RGB profile to sRGB as tables: each channel through the profile's tone curve to
// linear light, the 3 x 3 matrix from its colorants to sRGB's (both adapted to D50 in the tags, as Little
// CMS joins them for the colorimetric and, without tables, perceptual intents), clipped, and sRGB's
// curve as a table fine enough that near black a step is a fifth of a level. Several times faster than
// Little CMS's own 8-bit path for the same result within a level.
struct MatrixShaper {
  static constexpr int kOut = 16384;
  float in[3][256];
  float m[9];
  uint8_t out[kOut];

  bool make(cmsHPROFILE p, cmsHPROFILE srgb) {
    static const cmsTagSignature kColorants[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    static const cmsTagSignature kCurves[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    double src[9], dst[9];
    for (int c = 0; c < 3; ++c) {
      auto* a = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, kColorants[c]));
      auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, kColorants[c]));
      auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(p, kCurves[c]));
      if (!a || !b || !curve) return false;
      src[c] = a->X, src[3 + c] = a->Y, src[6 + c] = a->Z;
      dst[c] = b->X, dst[3 + c] = b->Y, dst[6 + c] = b->Z;
      for (int i = 0; i < 256; ++i) in[c][i] = cmsEvalToneCurveFloat(curve, float(i) / 255);
    }
    // m = dst^-1 * src
    const double det = dst[0] * (dst[4] * dst[8] - dst[5] * dst[7]) - dst[1] * (dst[3] * dst[8] - dst[5] * dst[6]) +
                       dst[2] * (dst[3] * dst[7] - dst[4] * dst[6]);
    if (!(std::fabs(det) > 1e-9)) return false;
    const double inv[9] = {(dst[4] * dst[8] - dst[5] * dst[7]) / det, (dst[2] * dst[7] - dst[1] * dst[8]) / det,
                           (dst[1] * dst[5] - dst[2] * dst[4]) / det, (dst[5] * dst[6] - dst[3] * dst[8]) / det,
                           (dst[0] * dst[8] - dst[2] * dst[6]) / det, (dst[2] * dst[3] - dst[0] * dst[5]) / det,
                           (dst[3] * dst[7] - dst[4] * dst[6]) / det, (dst[1] * dst[6] - dst[0] * dst[7]) / det,
                           (dst[0] * dst[4] - dst[1] * dst[3]) / det};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (int k = 0; k < 3; ++k) v += inv[3 * r + k] * src[3 * k + c];
        if (!std::isfinite(v)) return false;
        m[3 * r + c] = float(v);
      }
    auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
    cmsToneCurve* encode = srgbCurve ? cmsReverseToneCurve(srgbCurve) : nullptr;
    if (!encode) return false;
    for (int i = 0; i < kOut; ++i) {
      const float v = cmsEvalToneCurveFloat(encode, float(i) / (kOut - 1));
      out[i] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    }
    cmsFreeToneCurve(encode);
    return true;
  }

  static int Index(float v) { return int(std::clamp(v, 0.0f, 1.0f) * (kOut - 1) + 0.5f); }
  void apply(uint8_t* bgr, size_t pixels) const {
    for (size_t i = 0; i < pixels; ++i, bgr += 3) {
      const float r = in[0][bgr[2]], g = in[1][bgr[1]], b = in[2][bgr[0]];
      bgr[2] = out[Index(m[0] * r + m[1] * g + m[2] * b)];
      bgr[1] = out[Index(m[3] * r + m[4] * g + m[5] * b)];
      bgr[0] = out[Index(m[6] * r + m[7] * g + m[8] * b)];
    }
  }
};

// A prepared conversion from one profile: the tables above, or a Little CMS transform made with
// cmsFLAGS_NOCACHE, so bands on several threads may share it.
struct Transform {
  Bytes profile;
  Kind kind;
  cmsHTRANSFORM handle = nullptr;
  std::unique_ptr<MatrixShaper> shaper;
  // Nothing to do: sRGB already, or the profile is unusable or not for these colours.
  bool none() const { return !handle && !shaper; }
  void apply(uint8_t* pixels, size_t count) const {
    if (shaper)
      shaper->apply(pixels, count);
    else if (handle)
      cmsDoTransform(handle, pixels, pixels, cmsUInt32Number(count));
  }
  ~Transform() {
    if (handle) cmsDeleteTransform(handle);
  }
};

std::shared_ptr<const Transform> MakeTransform(ByteView icc, Kind kind) {
  auto t = std::make_shared<Transform>();
  t->profile.assign(icc.begin(), icc.end());
  t->kind = kind;
  // The class and colour space from the header's own bytes: a hostile profile may hold any value there,
  // which Little CMS's enumerations cannot.
  if (icc.size() < 128) return t;
  auto field = [&](size_t at) {
    return uint32_t(icc[at]) << 24 | uint32_t(icc[at + 1]) << 16 | uint32_t(icc[at + 2]) << 8 | icc[at + 3];
  };
  const uint32_t cls = field(12), space = field(16);
  if (cls != cmsSigInputClass && cls != cmsSigDisplayClass && cls != cmsSigOutputClass && cls != cmsSigColorSpaceClass)
    return t;
  if (space != (kind == Kind::kBgr ? cmsSigRgbData : cmsSigGrayData)) return t;
  ProfilePtr in = Profile(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
  if (!in.get()) return t;
  constexpr cmsUInt32Number kFlags = cmsFLAGS_NOCACHE;
  if (kind == Kind::kBgr) {
    if (IsSrgb(in.get())) return t;
    ProfilePtr out = Profile(cmsCreate_sRGBProfile());
    // Tables for the perceptual intent are the profile's own rendering: only Little CMS evaluates them.
    if (cmsIsMatrixShaper(in.get()) && !cmsIsTag(in.get(), cmsSigAToB0Tag)) {
      t->shaper = std::make_unique<MatrixShaper>();
      if (t->shaper->make(in.get(), out.get())) return t;
      t->shaper.reset();
    }
    t->handle = cmsCreateTransform(in.get(), TYPE_BGR_8, out.get(), TYPE_BGR_8, INTENT_PERCEPTUAL, kFlags);
  } else {
    cmsToneCurve* curve = SrgbCurve();
    ProfilePtr out = Profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    t->handle = cmsCreateTransform(in.get(), TYPE_GRAY_8, out.get(), TYPE_GRAY_8, INTENT_PERCEPTUAL, kFlags);
  }
  return t;
}

// The last transform made, kept for the next picture with the same profile (a folder of photographs
// from one camera).
std::shared_ptr<const Transform> TransformFor(ByteView icc, Kind kind) {
  static std::mutex mutex;
  static std::shared_ptr<const Transform> last;
  {
    std::lock_guard lock(mutex);
    if (last && last->kind == kind && last->profile.size() == icc.size() &&
        std::memcmp(last->profile.data(), icc.data(), icc.size()) == 0)
      return last;
  }
  auto made = MakeTransform(icc, kind);
  std::lock_guard lock(mutex);
  last = made;
  return made;
}

bool GreyTable(const Raster& image) {
  for (int i = 0; i < image.colors(); ++i) {
    const Rgbq c = image.palette()[i];
    if (c.red != c.green || c.green != c.blue) return false;
  }
  return true;
}

}  // namespace

int ConvertToSrgb(Raster* image, ByteView icc) {
  if (icc.empty() || image->empty()) return kOk;
  const int bits = image->bits();
  if (bits == 24) {
    auto t = TransformFor(icc, Kind::kBgr);
    if (t->none()) return kOk;
    const size_t w = size_t(image->width());
    ParallelRows(image->height(), image->imageBytes(), [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) t->apply(image->row(y), w);
    });
    return kOk;
  }
  if (image->colors() == 0) return kOk;  // 16 bits: no profile applies
  const int n = image->colors();
  Rgbq* table = image->palette();
  // A grey table takes a grey profile only, a colour table a colour profile only.
  if (GreyTable(*image)) {
    auto t = TransformFor(icc, Kind::kGrey);
    if (t->none()) return kOk;
    uint8_t grey[256];
    for (int i = 0; i < n; ++i) grey[i] = table[i].red;
    t->apply(grey, size_t(n));
    for (int i = 0; i < n; ++i) table[i].red = table[i].green = table[i].blue = grey[i];
    return kOk;
  }
  auto t = TransformFor(icc, Kind::kBgr);
  if (t->none()) return kOk;
  uint8_t bgr[256 * 3];
  for (int i = 0; i < n; ++i)
    bgr[3 * i] = table[i].blue, bgr[3 * i + 1] = table[i].green, bgr[3 * i + 2] = table[i].red;
  t->apply(bgr, size_t(n));
  for (int i = 0; i < n; ++i)
    table[i].blue = bgr[3 * i], table[i].green = bgr[3 * i + 1], table[i].red = bgr[3 * i + 2];
  return kOk;
}

int Orient(Raster* image, int orientation) {
  if (orientation <= 1 || orientation > 8 || image->empty()) return kOk;
  Raster a, b;
  int s = kOk;
  switch (orientation) {
    case 2:
      s = FlipHorizontal(*image, &a);
      break;
    case 3:
      s = Rotate(*image, 180, &a);
      break;
    case 4:
      s = FlipVertical(*image, &a);
      break;
    case 5:  // transpose: a quarter turn, then mirrored
      s = Rotate(*image, 90, &b);
      if (s >= 0) s = FlipHorizontal(b, &a);
      break;
    case 6:
      s = Rotate(*image, 90, &a);
      break;
    case 7:  // transverse
      s = Rotate(*image, 270, &b);
      if (s >= 0) s = FlipHorizontal(b, &a);
      break;
    case 8:
      s = Rotate(*image, 270, &a);
      break;
  }
  if (s < 0) return s;
  *image = std::move(a);
  return kOk;
}

bool TurnsQuarter(int orientation) { return orientation >= 5 && orientation <= 8; }

namespace {

// Rows y0 to y1 of a w x h picture (bottom-up rows of `stride` bytes, b bytes a pixel) copied to where
// the orientation puts them in `dst` (the upright size, same depth), in tiles that stay in the first
// level cache. The place of source pixel (x, y) is affine in x and y: an origin and two steps.
void OrientRows(const uint8_t* pixels, size_t stride, int w, int h, int b, int y0, int y1, int orientation,
                Raster* dst) {
  // dx = cx + xx * x + xy * y, dy = cy + yx * x + yy * y
  struct Map {
    int cx, xx, xy, cy, yx, yy;
  };
  const Map maps[9] = {{},
                       {0, 1, 0, 0, 0, 1},
                       {w - 1, -1, 0, 0, 0, 1},
                       {w - 1, -1, 0, h - 1, 0, -1},
                       {0, 1, 0, h - 1, 0, -1},
                       {0, 0, 1, 0, 1, 0},
                       {h - 1, 0, -1, 0, 1, 0},
                       {h - 1, 0, -1, w - 1, -1, 0},
                       {0, 0, 1, w - 1, -1, 0}};
  const Map& m = maps[orientation];
  const ptrdiff_t ds = ptrdiff_t(dst->stride()), hd = dst->height();
  // Row dy of the block is at (hd - 1 - dy) * stride: the rows are bottom-up.
  uint8_t* origin = dst->pixels() + (hd - 1 - m.cy) * ds + ptrdiff_t(m.cx) * b;
  const ptrdiff_t ax = ptrdiff_t(m.xx) * b - ptrdiff_t(m.yx) * ds, ay = ptrdiff_t(m.xy) * b - ptrdiff_t(m.yy) * ds;
  constexpr int kTile = 64;
  for (int ty = y0; ty < y1; ty += kTile)
    for (int tx = 0; tx < w; tx += kTile) {
      const int ye = std::min(y1, ty + kTile), xe = std::min(w, tx + kTile);
      for (int y = ty; y < ye; ++y) {
        const uint8_t* s = pixels + size_t(h - 1 - y) * stride + size_t(tx) * size_t(b);
        uint8_t* d = origin + ptrdiff_t(tx) * ax + ptrdiff_t(y) * ay;
        if (b == 3) {
          for (int x = tx; x < xe; ++x, s += 3, d += ax) d[0] = s[0], d[1] = s[1], d[2] = s[2];
        } else {
          for (int x = tx; x < xe; ++x, ++s, d += ax) *d = *s;
        }
      }
    }
}

// A band is this many rows: small enough that the last one, done after the decode, costs little.
constexpr int kBandRows = 96;

}  // namespace

BandCorrector::~BandCorrector() {
  for (std::thread& t : workers_) t.join();
}

void BandCorrector::start(Raster& image) {
  started_ = true;
  if (image.bits() != 24) return;
  if (corrections_.convertProfiles && !meta_.iccProfile.empty()) {
    auto t = TransformFor(meta_.iccProfile, Kind::kBgr);
    if (!t->none()) convert_ = [t](uint8_t* bgr, size_t n) { t->apply(bgr, n); };
  }
  orientation_ =
      corrections_.turnByOrientation && meta_.orientation >= 2 && meta_.orientation <= 8 ? meta_.orientation : 1;
  if (!convert_ && orientation_ == 1) return;
  if (orientation_ != 1) {
    const bool quarter = TurnsQuarter(orientation_);
    // Not cleared here, on the decoder's time: the bands write every pixel, finish() the rest.
    if (Raster::CreateUncleared(quarter ? image.height() : image.width(), quarter ? image.width() : image.height(), 24,
                                &upright_) < 0)
      return;  // the load's own corrections will say what failed
    const DibHeader* sh = image.header();
    upright_.header()->xPelsPerMeter = quarter ? sh->yPelsPerMeter : sh->xPelsPerMeter;
    upright_.header()->yPelsPerMeter = quarter ? sh->xPelsPerMeter : sh->yPelsPerMeter;
  }
  block_ = image.dib();
  pixels_ = image.pixels();
  stride_ = image.stride();
  width_ = image.width();
  height_ = image.height();
  active_ = true;
}

void BandCorrector::correct(int y0, int y1) {
  if (convert_)
    for (int y = y0; y < y1; ++y) convert_(pixels_ + size_t(height_ - 1 - y) * stride_, size_t(width_));
  if (orientation_ != 1) OrientRows(pixels_, stride_, width_, height_, 3, y0, y1, orientation_, &upright_);
}

void BandCorrector::launch(int y0, int y1) {
  auto band = [this, y0, y1] { correct(y0, y1); };
  const size_t threads = size_t(OperationThreads());
  if (threads <= 1) {
    band();
    return;
  }
  // At most one band per core beside the decoder's: the oldest is waited for first.
  if (workers_.size() + 1 >= threads) {
    workers_.front().join();
    workers_.erase(workers_.begin());
  }
  // Nothing may leave here while bands run on the decoder's image: no thread, and this one does it.
  try {
    workers_.emplace_back(band);
  } catch (...) {
    band();
  }
}

void BandCorrector::rows(Raster& image, int, int y1) {
  if (!started_) {
    try {
      start(image);
    } catch (...) {
      active_ = false;  // no band has run: the load corrects the whole picture, or reports the failure
    }
  }
  if (!active_ || image.dib() != block_) return;
  pending_ = std::max(pending_, std::min(y1, image.height()));
  if (pending_ - done_ >= kBandRows) {
    launch(done_, pending_);
    done_ = pending_;
  }
}

bool BandCorrector::finish(Raster* image) {
  // The last rows on this thread: the others are busy with the bands before.
  if (active_ && done_ < pending_) {
    const int from = done_, to = pending_;
    done_ = pending_;
    ParallelRows(to - from, size_t(to - from) * stride_, [&](int a, int b) { correct(from + a, from + b); });
  }
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  if (!active_ || image->dib() != block_) return false;
  if (orientation_ != 1) {
    // Rows a cut file never gave are empty in the decoded picture and so in the upright one; then the
    // rows' padding.
    if (pending_ < height_)
      OrientRows(pixels_, stride_, width_, height_, 3, pending_, height_, orientation_, &upright_);
    const size_t used = size_t(upright_.width()) * 3;
    if (upright_.stride() > used)
      for (int y = 0; y < upright_.height(); ++y) std::memset(upright_.row(y) + used, 0, upright_.stride() - used);
  }
  if (orientation_ != 1) *image = std::move(upright_);
  return true;
}

}  // namespace imaging
