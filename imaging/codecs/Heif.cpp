// HEIF/HEIC (format 45) through libheif, read only: the primary image of the file as 24 bits, high
// bit depths scaled to 8 and alpha flattened onto white. libheif turns the picture by its irot/imir
// itself; with turning off the stored picture comes as it is.
#include <algorithm>
#include <memory>
#include <vector>

#include <libheif/heif.h>

#include "imaging/Imaging.h"
#include "imaging/codecs/IsoMedia.h"
#include "imaging/codecs/LazyLibrary.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

// clang-format off
#define HEIF_FUNCTIONS(X)                         \
  X(heif_context_alloc)                           \
  X(heif_context_free)                            \
  X(heif_context_get_primary_image_handle)        \
  X(heif_context_read_from_memory_without_copy)   \
  X(heif_context_set_max_decoding_threads)        \
  X(heif_decode_image)                            \
  X(heif_decoding_options_alloc)                  \
  X(heif_decoding_options_free)                   \
  X(heif_image_get_bits_per_pixel_range)          \
  X(heif_image_get_height)                        \
  X(heif_image_get_plane_readonly)                \
  X(heif_image_get_width)                         \
  X(heif_image_handle_get_color_profile_type)     \
  X(heif_image_handle_get_height)                 \
  X(heif_image_handle_get_list_of_thumbnail_IDs)  \
  X(heif_image_handle_get_number_of_thumbnails)   \
  X(heif_image_handle_get_raw_color_profile)      \
  X(heif_image_handle_get_raw_color_profile_size) \
  X(heif_image_handle_get_thumbnail)              \
  X(heif_image_handle_get_width)                  \
  X(heif_image_handle_has_alpha_channel)          \
  X(heif_image_handle_release)                    \
  X(heif_image_release)
// clang-format on
TESSARAN_LAZY_LIBRARY(HeifApi, Heif, TESSARAN_SONAME_HEIF, HEIF_FUNCTIONS)

int Identify(ByteView data) { return IsoMediaFormat(data) == kFormatHeif ? kFormatHeif : -1; }

// libheif refuses what goes past its security limits (an item's data longer than a memory block, more
// items or boxes than any picture has) before it allocates: a file that declares such things lies.
int StatusOf(const heif_error& e) {
  if (e.code == heif_error_Ok) return kOk;
  const bool memory =
      e.code == heif_error_Memory_allocation_error && e.subcode != heif_suberror_Security_limit_exceeded;
  return memory ? kErrNoMemory : kErrCorrupt;
}

// An HEVC NAL unit's payload with its emulation prevention bytes taken out.
Bytes Rbsp(ByteView nal) {
  Bytes rbsp;
  for (size_t i = 0, zeros = 0; i < nal.size(); ++i) {
    if (zeros >= 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = nal[i] == 0 ? zeros + 1 : 0;
    rbsp.push_back(nal[i]);
  }
  return rbsp;
}

// The luma size a sequence parameter set codes (before its conformance window crops it).
bool SpsSize(ByteView nal, uint32_t* w, uint32_t* h) {
  const Bytes rbsp = Rbsp(nal);
  HeaderBits f(rbsp);
  f(16);  // NAL unit header
  f(4);
  const int subLayers = int(f(3));
  f(1);
  f(96);  // the general profile, tier and level
  bool profile[8] = {}, level[8] = {};
  for (int i = 0; i < subLayers; ++i) profile[i] = f(1), level[i] = f(1);
  if (subLayers > 0) f(2 * (8 - subLayers));
  for (int i = 0; i < subLayers; ++i) f(profile[i] ? 88 : 0), f(level[i] ? 8 : 0);
  f.expGolomb();  // parameter set id
  if (f.expGolomb() == 3) f(1);  // 4:4:4, separate colour planes
  *w = f.expGolomb();
  *h = f.expGolomb();
  return f.ok();
}

// The coded size of an HEVC item from the first sequence parameter set of its hvcC.
bool HevcItemSize(const IsoItem& item, uint32_t* w, uint32_t* h) {
  constexpr int kSps = 33;
  ByteReader r(item.config);
  r.skip(22);
  const int arrays = r.u8();
  for (int a = 0; a < arrays && r.ok(); ++a) {
    const int type = r.u8() & 0x3F, count = r.u16be();
    for (int n = 0; n < count && r.ok(); ++n) {
      const ByteView nal = r.bytes(r.u16be());
      if (r.ok() && type == kSps) return SpsSize(nal, w, h);
    }
  }
  return false;
}

using Context = std::unique_ptr<heif_context, void (*)(heif_context*)>;
using Handle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)>;
using Image = std::unique_ptr<heif_image, void (*)(const heif_image*)>;

// The file's context and its primary image, its size checked against the limits.
struct File {
  Context context{Heif()->heif_context_alloc(), Heif()->heif_context_free};
  Handle primary{nullptr, Heif()->heif_image_handle_release};

  int open(ByteView data) {
    if (!context) return kErrNoMemory;
    Heif()->heif_context_set_max_decoding_threads(context.get(), CodecThreads());
    if (int s = StatusOf(
            Heif()->heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr));
        s < 0)
      return s;
    heif_image_handle* h = nullptr;
    if (int s = StatusOf(Heif()->heif_context_get_primary_image_handle(context.get(), &h)); s < 0) return s;
    primary.reset(h);
    return CheckImageSize(Heif()->heif_image_handle_get_width(h), Heif()->heif_image_handle_get_height(h), 24);
  }
};

// The size of the turned picture (libheif names no other: with turning off a quarter-turned picture
// comes with its sides exchanged, and a cropped one whole).
int ReadHeader(ByteView data, ImageInfo* info) {
  if (Heif() == nullptr) return kErrFormat;
  File file;
  if (int s = file.open(data); s < 0) return s;
  info->width = Heif()->heif_image_handle_get_width(file.primary.get());
  info->height = Heif()->heif_image_handle_get_height(file.primary.get());
  info->bits = 24;
  return kOk;
}

// The smallest stored thumbnail at least as large as the picture fitted into the target, or null.
Handle ThumbnailFor(const heif_image_handle* primary, int targetW, int targetH) {
  Handle best{nullptr, Heif()->heif_image_handle_release};
  const int w = Heif()->heif_image_handle_get_width(primary), h = Heif()->heif_image_handle_get_height(primary);
  if (targetW <= 0 || targetH <= 0 || (w <= targetW && h <= targetH)) return best;
  // The fitted size: the larger side ratio decides, as FitWithin does.
  const double scale = std::min(double(targetW) / w, double(targetH) / h);
  const int fitW = std::max(1, int(w * scale)), fitH = std::max(1, int(h * scale));
  const int count = Heif()->heif_image_handle_get_number_of_thumbnails(primary);
  if (count <= 0) return best;
  std::vector<heif_item_id> ids(static_cast<size_t>(count));
  const int n = Heif()->heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
  for (int i = 0; i < n; ++i) {
    heif_image_handle* t = nullptr;
    if (Heif()->heif_image_handle_get_thumbnail(primary, ids[size_t(i)], &t).code != heif_error_Ok) continue;
    Handle thumb{t, Heif()->heif_image_handle_release};
    const int tw = Heif()->heif_image_handle_get_width(t), th = Heif()->heif_image_handle_get_height(t);
    if (tw < fitW || th < fitH || CheckImageSize(tw, th, 24) < 0) continue;
    if (!best || int64_t(tw) * th < int64_t(Heif()->heif_image_handle_get_width(best.get())) *
                                        Heif()->heif_image_handle_get_height(best.get()))
      best = std::move(thumb);
  }
  return best;
}

void ReportMeta(const heif_image_handle* h, PictureMeta* meta) {
  if (!meta) return;
  meta->orientation = 1;  // libheif has turned the picture, or was told not to
  const heif_color_profile_type type = Heif()->heif_image_handle_get_color_profile_type(h);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return;
  const size_t size = Heif()->heif_image_handle_get_raw_color_profile_size(h);
  meta->iccProfile.resize(size);
  if (size == 0 || Heif()->heif_image_handle_get_raw_color_profile(h, meta->iccProfile.data()).code != heif_error_Ok)
    meta->iccProfile.clear();
}

int Decode(ByteView data, const DecodeOptions& options, Raster* out) {
  if (Heif() == nullptr) return kErrFormat;
  File file;
  if (int s = file.open(data); s < 0) return s;
  // libheif makes a grid the size it declares and fills what its tiles do not cover.
  if (int s = CheckItemsHoldTheirSize(data, "hvc1", HevcItemSize, true); s < 0) return s;
  Handle thumb = ThumbnailFor(file.primary.get(), options.targetWidth, options.targetHeight);
  const heif_image_handle* source = thumb ? thumb.get() : file.primary.get();
  const bool alpha = Heif()->heif_image_handle_has_alpha_channel(source) != 0;
  std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> decoding(
      Heif()->heif_decoding_options_alloc(), Heif()->heif_decoding_options_free);
  if (!decoding) return kErrNoMemory;
  decoding->ignore_transformations = options.corrections.turnByOrientation ? 0 : 1;
  decoding->convert_hdr_to_8bit = 1;
  ExpectPicture(options, Heif()->heif_image_handle_get_width(source), Heif()->heif_image_handle_get_height(source), 24);
  heif_image* decoded = nullptr;
  if (int s = StatusOf(Heif()->heif_decode_image(source, &decoded, heif_colorspace_RGB,
                                                 alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                                 decoding.get()));
      s < 0)
    return s;
  Image image{decoded, Heif()->heif_image_release};
  const int w = Heif()->heif_image_get_width(decoded, heif_channel_interleaved);
  const int h = Heif()->heif_image_get_height(decoded, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = Heif()->heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  if (!plane || Heif()->heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8) return kErrCorrupt;
  // A turned picture of another size than the file declares for it is damage.
  if (options.corrections.turnByOrientation &&
      (w != Heif()->heif_image_handle_get_width(source) || h != Heif()->heif_image_handle_get_height(source)))
    return kErrCorrupt;
  if (int s = CheckImageSize(w, h, 24); s < 0) return s;
  Raster result;
  if (int s = CreatePicture(options, w, h, 24, &result); s < 0) return s;
  for (int y = 0; y < h; ++y)
    RgbRowToBgr(plane + size_t(y) * size_t(stride), result.row(y), w, alpha ? 4 : 3, result.stride());
  ReportMeta(file.primary.get(), options.meta);
  *out = std::move(result);
  return kOk;
}

}  // namespace

extern const Reader kHeifReader{"HEIF", 0, Identify, ReadHeader, Decode, nullptr, nullptr, true};

}  // namespace imaging
