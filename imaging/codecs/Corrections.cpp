// The load's corrections of what a reader found: an embedded colour profile converted to sRGB with
// Little CMS (perceptual intent), then the picture turned upright by its orientation tag.
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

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

// A prepared conversion from one profile. Made with cmsFLAGS_NOCACHE, so bands on several threads may
// share it.
struct Transform {
  Bytes profile;
  Kind kind;
  cmsHTRANSFORM handle = nullptr;  // null: nothing to do (sRGB already, or the profile is unusable)
  ~Transform() {
    if (handle) cmsDeleteTransform(handle);
  }
};

std::shared_ptr<const Transform> MakeTransform(ByteView icc, Kind kind) {
  auto t = std::make_shared<Transform>();
  t->profile.assign(icc.begin(), icc.end());
  t->kind = kind;
  ProfilePtr in = Profile(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
  if (!in.get()) return t;
  const cmsColorSpaceSignature space = cmsGetColorSpace(in.get());
  const cmsProfileClassSignature cls = cmsGetDeviceClass(in.get());
  if (cls == cmsSigLinkClass || cls == cmsSigAbstractClass || cls == cmsSigNamedColorClass) return t;
  constexpr cmsUInt32Number kFlags = cmsFLAGS_NOCACHE;
  if (kind == Kind::kBgr) {
    if (space != cmsSigRgbData || IsSrgb(in.get())) return t;
    ProfilePtr out = Profile(cmsCreate_sRGBProfile());
    t->handle = cmsCreateTransform(in.get(), TYPE_BGR_8, out.get(), TYPE_BGR_8, INTENT_PERCEPTUAL, kFlags);
  } else {
    if (space != cmsSigGrayData) return t;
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
    if (!t->handle) return kOk;
    const int w = image->width();
    ParallelRows(image->height(), image->imageBytes(), [&](int y0, int y1) {
      uint8_t* first = image->row(y1 - 1);  // the block is bottom-up: the band's lowest row comes first
      cmsDoTransformLineStride(t->handle, first, first, cmsUInt32Number(w), cmsUInt32Number(y1 - y0),
                               cmsUInt32Number(image->stride()), cmsUInt32Number(image->stride()), 0, 0);
    });
    return kOk;
  }
  if (image->colors() == 0) return kOk;  // 16 bits: no profile applies
  const int n = image->colors();
  Rgbq* table = image->palette();
  // A grey table takes a grey profile only, a colour table a colour profile only.
  if (GreyTable(*image)) {
    auto t = TransformFor(icc, Kind::kGrey);
    if (!t->handle) return kOk;
    uint8_t grey[256];
    for (int i = 0; i < n; ++i) grey[i] = table[i].red;
    cmsDoTransform(t->handle, grey, grey, cmsUInt32Number(n));
    for (int i = 0; i < n; ++i) table[i].red = table[i].green = table[i].blue = grey[i];
    return kOk;
  }
  auto t = TransformFor(icc, Kind::kBgr);
  if (!t->handle) return kOk;
  uint8_t bgr[256 * 3];
  for (int i = 0; i < n; ++i)
    bgr[3 * i] = table[i].blue, bgr[3 * i + 1] = table[i].green, bgr[3 * i + 2] = table[i].red;
  cmsDoTransform(t->handle, bgr, bgr, cmsUInt32Number(n));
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

}  // namespace imaging
