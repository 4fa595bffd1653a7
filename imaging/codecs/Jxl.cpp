// JPEG XL (format 47) through libjxl: the first frame read as 8-bit grey or 24 bits, alpha flattened
// onto white; 24-bit writes, lossless at quality 100, otherwise at the distance cjxl gives the quality.
// The decoder keeps the stored orientation when the load applies it (a meta record to report into).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include "imaging/Imaging.h"
#include "imaging/codecs/IsoMedia.h"
#include "imaging/codecs/LazyLibrary.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

// clang-format off
#define JXL_FUNCTIONS(X)                \
  X(JxlColorEncodingSetToSRGB)          \
  X(JxlDecoderCloseInput)               \
  X(JxlDecoderCreate)                   \
  X(JxlDecoderDestroy)                  \
  X(JxlDecoderFlushImage)               \
  X(JxlDecoderGetBasicInfo)             \
  X(JxlDecoderGetColorAsEncodedProfile) \
  X(JxlDecoderGetColorAsICCProfile)     \
  X(JxlDecoderGetICCProfileSize)        \
  X(JxlDecoderProcessInput)             \
  X(JxlDecoderSetImageOutCallback)      \
  X(JxlDecoderSetInput)                 \
  X(JxlDecoderSetKeepOrientation)       \
  X(JxlDecoderSetParallelRunner)        \
  X(JxlDecoderSetPreferredColorProfile) \
  X(JxlDecoderSubscribeEvents)          \
  X(JxlEncoderAddImageFrame)            \
  X(JxlEncoderCloseInput)               \
  X(JxlEncoderCreate)                   \
  X(JxlEncoderDestroy)                  \
  X(JxlEncoderFrameSettingsCreate)      \
  X(JxlEncoderInitBasicInfo)            \
  X(JxlEncoderProcessOutput)            \
  X(JxlEncoderSetBasicInfo)             \
  X(JxlEncoderSetCodestreamLevel)       \
  X(JxlEncoderSetColorEncoding)         \
  X(JxlEncoderSetFrameDistance)         \
  X(JxlEncoderSetFrameLossless)         \
  X(JxlEncoderSetParallelRunner)
#define JXL_THREADS_FUNCTIONS(X)    \
  X(JxlThreadParallelRunner)        \
  X(JxlThreadParallelRunnerCreate)  \
  X(JxlThreadParallelRunnerDestroy)
// clang-format on
TESSARAN_LAZY_LIBRARY(JxlApi, Jxl, TESSARAN_SONAME_JXL, JXL_FUNCTIONS)
TESSARAN_LAZY_LIBRARY(JxlThreadsApi, JxlThreads, TESSARAN_SONAME_JXL_THREADS, JXL_THREADS_FUNCTIONS)

constexpr uint8_t kContainer[12] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};

int Identify(ByteView data) {
  if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0x0A) return kFormatJxl;
  return data.size() >= 12 && std::memcmp(data.data(), kContainer, 12) == 0 ? kFormatJxl : -1;
}

using Runner = std::unique_ptr<void, void (*)(void*)>;
Runner MakeRunner() {
  return Runner(JxlThreads()->JxlThreadParallelRunnerCreate(nullptr, size_t(CodecThreads())),
                JxlThreads()->JxlThreadParallelRunnerDestroy);
}

// The decode's state, shared with the pixel callback (called from the runner's threads, each on its
// own pixels).
struct Output {
  Raster image;
  int channels = 3;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
};

void PutPixels(void* opaque, size_t x, size_t y, size_t count, const void* pixels) {
  auto* out = static_cast<Output*>(opaque);
  const auto* s = static_cast<const uint8_t*>(pixels);
  uint8_t* d = out->image.row(int(y));
  switch (out->channels) {
    case 1:
      std::memcpy(d + x, s, count);
      break;
    case 2:
      for (size_t i = 0; i < count; ++i) d[x + i] = OverWhite(s[2 * i], s[2 * i + 1]);
      break;
    case 3:
      for (size_t i = 0; i < count; ++i, s += 3)
        d[3 * (x + i)] = s[2], d[3 * (x + i) + 1] = s[1], d[3 * (x + i) + 2] = s[0];
      break;
    default:
      for (size_t i = 0; i < count; ++i, s += 4) {
        uint8_t* p = d + 3 * (x + i);
        p[0] = OverWhite(s[2], s[3]), p[1] = OverWhite(s[1], s[3]), p[2] = OverWhite(s[0], s[3]);
      }
  }
}

// A gamma of 1/2.2 is the label PNG writers put on sRGB data (the sRGB chunk's gAMA fallback) and cjxl
// carries it over; our PNG reader shows such pictures as they are, and so does this one.
bool IsSrgbTransfer(const JxlColorEncoding& c) {
  return c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB ||
         (c.transfer_function == JXL_TRANSFER_FUNCTION_GAMMA && std::abs(c.gamma - 0.45455) < 0.0001);
}

bool IsSrgb(const JxlColorEncoding& c) {
  return c.white_point == JXL_WHITE_POINT_D65 && IsSrgbTransfer(c) &&
         (c.color_space == JXL_COLOR_SPACE_GRAY ||
          (c.color_space == JXL_COLOR_SPACE_RGB && c.primaries == JXL_PRIMARIES_SRGB));
}

// The profile of the pixels as they come out, unless they are sRGB.
void ReportProfile(const JxlDecoder* dec, PictureMeta* meta) {
  JxlColorEncoding encoding;
  if (Jxl()->JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
          JXL_DEC_SUCCESS &&
      IsSrgb(encoding))
    return;
  size_t size = 0;
  if (Jxl()->JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS) return;
  meta->iccProfile.resize(size);
  if (Jxl()->JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, meta->iccProfile.data(),
                                            size) != JXL_DEC_SUCCESS)
    meta->iccProfile.clear();
}

// Runs the decoder over the whole data until it has the basic information (header) or the first frame.
int Run(ByteView data, const DecodeOptions* options, ImageInfo* info, Raster* out) {
  if (Jxl() == nullptr || JxlThreads() == nullptr) return kErrFormat;
  std::unique_ptr<JxlDecoder, void (*)(JxlDecoder*)> dec(Jxl()->JxlDecoderCreate(nullptr), Jxl()->JxlDecoderDestroy);
  if (!dec) return kErrNoMemory;
  Runner runner(nullptr, JxlThreads()->JxlThreadParallelRunnerDestroy);
  int events = JXL_DEC_BASIC_INFO;
  if (out) {
    runner = MakeRunner();
    if (!runner || Jxl()->JxlDecoderSetParallelRunner(dec.get(), JxlThreads()->JxlThreadParallelRunner, runner.get()) !=
                       JXL_DEC_SUCCESS)
      return kErrNoMemory;
    events |= JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE;
  }
  if (Jxl()->JxlDecoderSubscribeEvents(dec.get(), events) != JXL_DEC_SUCCESS) return kErrNoMemory;
  PictureMeta* meta = options->meta;
  const bool turning = options->corrections.turnByOrientation;
  // The stored orientation stays for the load to apply when it reports into a record, and when the
  // picture is not to be turned at all.
  const bool keep = meta != nullptr || !turning;
  Jxl()->JxlDecoderSetKeepOrientation(dec.get(), keep ? JXL_TRUE : JXL_FALSE);
  if (Jxl()->JxlDecoderSetInput(dec.get(), data.data(), data.size()) != JXL_DEC_SUCCESS) return kErrCorrupt;
  // A decode leaves the input open so that a file that ends early stops asking for more, and what it
  // had can be flushed out as a partial picture.
  if (!out) Jxl()->JxlDecoderCloseInput(dec.get());
  Output output;
  JxlBasicInfo basic;
  JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  for (;;) {
    switch (Jxl()->JxlDecoderProcessInput(dec.get())) {
      case JXL_DEC_BASIC_INFO: {
        if (Jxl()->JxlDecoderGetBasicInfo(dec.get(), &basic) != JXL_DEC_SUCCESS) return kErrCorrupt;
        const bool grey = basic.num_color_channels == 1;
        const bool alpha = basic.alpha_bits > 0;
        const bool swapped = !keep && basic.orientation >= JXL_ORIENT_TRANSPOSE;
        const int w = int(std::min<uint32_t>(swapped ? basic.ysize : basic.xsize, INT32_MAX));
        const int h = int(std::min<uint32_t>(swapped ? basic.xsize : basic.ysize, INT32_MAX));
        const int bits = grey ? 8 : 24;
        if (int s = CheckImageSize(w, h, bits); s < 0) return s;
        if (info) *info = {w, h, bits};
        if (!out) return kOk;
        output.channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
        format.num_channels = uint32_t(output.channels);
        if (meta) meta->orientation = keep && turning ? int(basic.orientation) : 1;
        break;
      }
      case JXL_DEC_COLOR_ENCODING:
        // Pixels coded in the codec's own colour space whose original is an ICC profile would come out
        // as linear sRGB: ask for sRGB when profiles are converted. Other files come out in their
        // original space, which libjxl renders itself (asking for sRGB there takes a slower path).
        if (options->corrections.convertProfiles && !basic.uses_original_profile) {
          JxlColorEncoding original;
          if (Jxl()->JxlDecoderGetColorAsEncodedProfile(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                                        &original) != JXL_DEC_SUCCESS) {
            JxlColorEncoding srgb;
            Jxl()->JxlColorEncodingSetToSRGB(&srgb, basic.num_color_channels == 1 ? JXL_TRUE : JXL_FALSE);
            Jxl()->JxlDecoderSetPreferredColorProfile(dec.get(), &srgb);
          }
        }
        if (meta) ReportProfile(dec.get(), meta);
        break;
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        if (output.image.empty()) {
          const int bits = output.channels <= 2 ? 8 : 24;
          if (int s = CreatePicture(*options, info->width, info->height, bits, &output.image); s < 0) return s;
          if (bits == 8) output.image.setGreyPalette();
          const size_t used = size_t(info->width) * size_t(bits / 8);
          for (int y = 0; y < info->height; ++y)
            std::memset(output.image.row(y) + used, 0, output.image.stride() - used);
        }
        if (Jxl()->JxlDecoderSetImageOutCallback(dec.get(), &format, PutPixels, &output) != JXL_DEC_SUCCESS)
          return kErrCorrupt;
        break;
      }
      case JXL_DEC_FULL_IMAGE:
      case JXL_DEC_SUCCESS:
        if (output.image.empty()) return kErrCorrupt;
        *out = std::move(output.image);
        return kOk;
      case JXL_DEC_NEED_MORE_INPUT:  // all the data was given: the file ends early
        if (out && !output.image.empty() && Jxl()->JxlDecoderFlushImage(dec.get()) == JXL_DEC_SUCCESS) {
          *out = std::move(output.image);
          return kPartial;
        }
        return kErrCorrupt;
      case JXL_DEC_ERROR:
      default:
        return kErrCorrupt;
    }
  }
}

// The size as a load with the current corrections gives it.
int ReadHeader(ByteView data, ImageInfo* info) {
  DecodeOptions options;
  options.corrections = CurrentLoadCorrections();
  return Run(data, &options, info, nullptr);
}

int Decode(ByteView data, const DecodeOptions& options, Raster* out) {
  ImageInfo info;
  return Run(data, &options, &info, out);
}

// cjxl's distance for a quality below 100.
float DistanceOf(int quality) {
  if (quality >= 30) return 0.1f + float(100 - quality) * 0.09f;
  return float(53.0 / 3000.0 * quality * quality - 23.0 / 20.0 * quality + 25.0);
}

int Encode(const Raster& image, const EncodeOptions& options, Bytes* out) {
  if (Jxl() == nullptr || JxlThreads() == nullptr) return kErrFormat;
  if (image.bits() != 24) return kErrDepth;
  const int quality = std::clamp(options.jpegQuality, 0, 100);
  const bool lossless = quality >= 100;
  const int w = image.width(), h = image.height();
  std::unique_ptr<JxlEncoder, void (*)(JxlEncoder*)> enc(Jxl()->JxlEncoderCreate(nullptr), Jxl()->JxlEncoderDestroy);
  Runner runner = MakeRunner();
  if (!enc || !runner) return kErrNoMemory;
  if (Jxl()->JxlEncoderSetParallelRunner(enc.get(), JxlThreads()->JxlThreadParallelRunner, runner.get()) !=
      JXL_ENC_SUCCESS)
    return kErrNoMemory;
  // Sides past 2^18 need the codestream's larger level.
  if (std::max(w, h) > (1 << 18) && Jxl()->JxlEncoderSetCodestreamLevel(enc.get(), 10) != JXL_ENC_SUCCESS)
    return kErrFormat;
  JxlBasicInfo basic;
  Jxl()->JxlEncoderInitBasicInfo(&basic);
  basic.xsize = uint32_t(w);
  basic.ysize = uint32_t(h);
  basic.bits_per_sample = 8;
  basic.num_color_channels = 3;
  basic.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  if (Jxl()->JxlEncoderSetBasicInfo(enc.get(), &basic) != JXL_ENC_SUCCESS) return kErrFormat;
  JxlColorEncoding srgb;
  Jxl()->JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  if (Jxl()->JxlEncoderSetColorEncoding(enc.get(), &srgb) != JXL_ENC_SUCCESS) return kErrFormat;
  JxlEncoderFrameSettings* frame = Jxl()->JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
  if (!frame) return kErrNoMemory;
  if (lossless ? Jxl()->JxlEncoderSetFrameLossless(frame, JXL_TRUE) != JXL_ENC_SUCCESS
               : Jxl()->JxlEncoderSetFrameDistance(frame, DistanceOf(quality)) != JXL_ENC_SUCCESS)
    return kErrFormat;
  // libjxl takes RGB rows top first.
  const size_t rowBytes = size_t(w) * 3;
  Bytes rgb;
  try {
    rgb.resize(rowBytes * size_t(h));
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = image.row(y);
    uint8_t* d = rgb.data() + size_t(y) * rowBytes;
    for (size_t i = 0; i < rowBytes; i += 3) d[i] = s[i + 2], d[i + 1] = s[i + 1], d[i + 2] = s[i];
  }
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (Jxl()->JxlEncoderAddImageFrame(frame, &format, rgb.data(), rgb.size()) != JXL_ENC_SUCCESS) return kErrFormat;
  Jxl()->JxlEncoderCloseInput(enc.get());
  const size_t start = out->size();
  size_t used = start;
  out->resize(start + std::max<size_t>(1 << 16, rgb.size() / 8));
  for (;;) {
    uint8_t* next = out->data() + used;
    size_t room = out->size() - used;
    const JxlEncoderStatus s = Jxl()->JxlEncoderProcessOutput(enc.get(), &next, &room);
    used = size_t(next - out->data());
    if (s == JXL_ENC_SUCCESS) break;
    if (s != JXL_ENC_NEED_MORE_OUTPUT) {
      out->resize(start);
      return kErrNoMemory;
    }
    out->resize(out->size() * 2);
  }
  out->resize(used);
  return kOk;
}

}  // namespace

extern const Reader kJxlReader{"JPEG XL", 0, Identify, ReadHeader, Decode, nullptr, nullptr, true};
extern const Writer kJxlWriter{kFormatJxl, Encode};

}  // namespace imaging
