// HEIF, AVIF and JPEG XL against their libraries' own tools: files the peers' encoders write (heif-enc,
// avifenc, cjxl) read back against the peers' decoders (heif-convert, avifdec, djxl), our written AVIF
// and JPEG XL read by the peers, cut and damaged files, and what the readers report into the meta record.
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "LibCodecs.h"
#include "Peer.h"
#include "imaging/codecs/IsoMedia.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

struct QualityReset {
  ~QualityReset() { imaging::SetJpegQuality(75); }
};

// The largest difference of any channel; 256 when the sizes differ.
int MaxDiff(const Rgb& a, const Rgb& b) {
  if (a.width != b.width || a.height != b.height) return 256;
  int most = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) most = std::max(most, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  return most;
}

// The picture as shown under an Exif orientation (1 to 8).
Rgb Oriented(const Rgb& in, int orientation) {
  const int w = in.width, h = in.height;
  const bool swap = orientation >= 5;
  Rgb out{swap ? h : w, swap ? w : h, std::vector<uint8_t>(in.pixels.size())};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int dx = x, dy = y;
      switch (orientation) {
        case 2:
          dx = w - 1 - x;
          break;
        case 3:
          dx = w - 1 - x, dy = h - 1 - y;
          break;
        case 4:
          dy = h - 1 - y;
          break;
        case 5:
          dx = y, dy = x;
          break;
        case 6:
          dx = h - 1 - y, dy = x;
          break;
        case 7:
          dx = h - 1 - y, dy = w - 1 - x;
          break;
        case 8:
          dx = y, dy = w - 1 - x;
          break;
      }
      std::copy_n(&in.pixels[size_t(y * w + x) * 3], 3, &out.pixels[size_t(dy * out.width + dx) * 3]);
    }
  return out;
}

// A reader's decode of a file with a meta record and the given corrections.
::testing::AssertionResult DecodeWithMeta(const std::string& path, imaging::LoadCorrections corrections,
                                          imaging::PictureMeta* meta, Rgb* out, int targetW = 0, int targetH = 0) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  int format = -1;
  const imaging::Reader* r = imaging::IdentifyReader(bytes, &format);
  if (!r) return ::testing::AssertionFailure() << "no reader for " << path;
  imaging::DecodeOptions options;
  options.corrections = corrections;
  options.meta = meta;
  options.targetWidth = targetW;
  options.targetHeight = targetH;
  imaging::Raster image;
  if (int s = r->decode(bytes, options, &image); s < 0) return ::testing::AssertionFailure() << "decode gave " << s;
  *out = ToRgb(image);
  return ::testing::AssertionSuccess();
}

// The peers' pictures: a photograph-like one and the same with a horizontal alpha ramp.
struct Sources {
  TempDir dir;
  std::string photo = dir.path("photo.png"), alpha = dir.path("alpha.png"), deep = dir.path("deep.png");
  std::string red = dir.path("red.png"), blue = dir.path("blue.png");
  std::string grey = dir.path("grey.png"), greyAlpha = dir.path("grey-alpha.png");
  // Taller than a few of the AVIF reader's conversion bands, with an odd last chroma row.
  std::string tall = dir.path("tall.png"), tallAlpha = dir.path("tall-alpha.png");
  Sources() {
    const std::string ppm = dir.path("photo.ppm");
    EXPECT_TRUE(WritePpm(ppm, ToRgb(testpeer::MakePhoto(96, 64))));
    // No gAMA chunk: a gamma of 1/2.2 would make the encoders store a colour space other than sRGB
    // (cjxl does, and djxl then writes a profile the comparison's reading does not apply).
    const std::string srgb = " -define png:exclude-chunk=gAMA,cHRM ";
    EXPECT_TRUE(Shell("convert " + ppm + srgb + "PNG24:" + photo));
    EXPECT_TRUE(Shell("convert " + ppm + " -alpha set -channel A -fx 'i/w' +channel" + srgb + "PNG32:" + alpha));
    EXPECT_TRUE(Shell("convert " + ppm + " -depth 16" + srgb + "PNG48:" + deep));
    const std::string tallPpm = dir.path("tall.ppm");
    EXPECT_TRUE(WritePpm(tallPpm, ToRgb(testpeer::MakePhoto(72, 301, 5))));
    EXPECT_TRUE(Shell("convert " + tallPpm + " -define png:exclude-chunk=gAMA,cHRM PNG24:" + tall + " && convert " +
                      tallPpm + " -alpha set -channel A -fx 'j/h' +channel PNG32:" + tallAlpha));
    EXPECT_TRUE(Shell("convert " + photo +
                      " -colorspace gray -type Grayscale -depth 8 -define png:exclude-chunk=gAMA,cHRM PNG:" + grey +
                      " && convert " + alpha + " -colorspace gray" + srgb + "PNG:" + greyAlpha));
    EXPECT_TRUE(
        Shell("convert -size 40x30 xc:'#ff0000' PNG24:" + red + " && convert -size 40x30 xc:'#0000ff' PNG24:" + blue));
  }
};

// Every flavour each peer encoder makes, read as its own decoder reads it (alpha flattened onto white).
TEST(ModernRead, PeerFilesAsThePeersDecodeThem) {
  Sources src;
  const std::string& d = src.photo;
  struct Case {
    const char* what;
    std::string encode;  // writes the file %o
    std::string decode;  // the peer's decoder, to PNG
    int format, tolerance, bits = 24;
  } cases[] = {
      {"heic", "heif-enc -q 70 " + d + " -o %o", "heif-convert", imaging::kFormatHeif, 0},
      {"heic 10 bits", "heif-enc -q 70 " + src.deep + " -o %o", "heif-convert", imaging::kFormatHeif, 1},
      {"heic with alpha", "heif-enc -q 70 " + src.alpha + " -o %o", "heif-convert", imaging::kFormatHeif, 1},
      {"heic with thumbnail", "heif-enc -q 70 -t 32 " + d + " -o %o", "heif-convert", imaging::kFormatHeif, 0},
      {"avif", "avifenc -s 8 " + d + " %o", "avifdec -d 8", imaging::kFormatAvif, 0},
      // 10 bits: through 8-bit planes and libyuv, against avifdec's own conversion from 10 bits.
      {"avif 10 bits", "avifenc -s 8 -d 10 " + d + " %o", "avifdec -d 8", imaging::kFormatAvif, 3},
      {"avif 10 bits with alpha", "avifenc -s 8 -d 10 " + src.alpha + " %o", "avifdec -d 8", imaging::kFormatAvif, 3},
      {"avif 4:2:0", "avifenc -s 8 -y 420 " + d + " %o", "avifdec -d 8", imaging::kFormatAvif, 0},
      {"avif grey", "avifenc -s 8 -y 400 " + d + " %o", "avifdec -d 8", imaging::kFormatAvif, 0},
      {"avif tall 4:2:0", "avifenc -s 8 -y 420 " + src.tall + " %o", "avifdec -d 8", imaging::kFormatAvif, 0},
      {"avif tall 10 bits", "avifenc -s 8 -y 420 -d 10 " + src.tall + " %o", "avifdec -d 8", imaging::kFormatAvif, 3},
      {"avif tall with alpha", "avifenc -s 8 " + src.tallAlpha + " %o", "avifdec -d 8", imaging::kFormatAvif, 1},
      {"jxl lossless", "cjxl -d 0 " + d + " %o", "djxl", imaging::kFormatJxl, 0},
      {"jxl lossy", "cjxl -q 80 " + d + " %o", "djxl", imaging::kFormatJxl, 1},
      {"jxl 16 bits", "cjxl -d 0 " + src.deep + " %o", "djxl", imaging::kFormatJxl, 1},
      {"jxl with alpha", "cjxl -d 0 " + src.alpha + " %o", "djxl", imaging::kFormatJxl, 1},
      {"jxl grey", "cjxl -d 0 " + src.grey + " %o", "djxl", imaging::kFormatJxl, 0, 8},
      {"jxl grey with alpha", "cjxl -d 0 " + src.greyAlpha + " %o", "djxl", imaging::kFormatJxl, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = src.dir.path("peer.bin"), png = src.dir.path("peer.png");
    std::string command = c.encode;
    command.replace(command.find("%o"), 2, file);
    ASSERT_TRUE(Shell(command + " >/dev/null 2>&1"));
    ASSERT_TRUE(Shell(c.decode + " " + file + " " + png + " >/dev/null 2>&1"));
    Rgb ours, peer;
    int format = -1, bits = 0;
    ASSERT_TRUE(DecodeFile(file, &ours, &format, &bits));
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(bits, c.bits);
    ASSERT_TRUE(MagickDecode(png, &peer, "-background white -alpha remove"));
    EXPECT_LE(MaxDiff(ours, peer), c.tolerance);
    if (c.tolerance > 0) EXPECT_GT(Psnr(ours, peer), 45);
  }
}

// A file of several pictures gives its first (HEIF: the primary image, the first one heif-enc adds;
// AVIF and JPEG XL: the first frame).
TEST(ModernRead, SeveralPicturesGiveTheFirst) {
  Sources src;
  const std::string gif = src.dir.path("anim.gif");
  ASSERT_TRUE(Shell("convert -delay 10 " + src.red + " " + src.blue + " " + gif));
  struct Case {
    const char* what;
    std::string encode;
  } cases[] = {
      {"heic of two images", "heif-enc -q 90 " + src.red + " " + src.blue + " -o %o"},
      {"avif sequence", "avifenc -s 8 " + src.red + " " + src.blue + " %o"},
      {"jxl animation", "cjxl -d 0 " + gif + " %o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = src.dir.path("multi.bin");
    std::string command = c.encode;
    command.replace(command.find("%o"), 2, file);
    ASSERT_TRUE(Shell(command + " >/dev/null 2>&1"));
    Rgb ours;
    ASSERT_TRUE(DecodeFile(file, &ours));
    ASSERT_EQ(ours.width, 40);
    ASSERT_EQ(ours.height, 30);
    const uint8_t* centre = &ours.pixels[size_t(15 * 40 + 20) * 3];
    EXPECT_GT(centre[0], 240);
    EXPECT_LT(centre[2], 15);
  }
}

// A stored thumbnail serves a small target when it is at least the fitted size; otherwise the
// picture itself is decoded (and the load fits it).
TEST(ModernRead, HeifThumbnailServesASmallTarget) {
  Sources src;
  const std::string heic = src.dir.path("t.heic"), thumbPng = src.dir.path("thumb.png");
  ASSERT_TRUE(Shell("heif-enc -q 90 -t 48 " + src.photo + " -o " + heic + " >/dev/null"));
  Rgb full, small, large;
  imaging::PictureMeta meta;
  ASSERT_TRUE(DecodeWithMeta(heic, {}, &meta, &full));
  EXPECT_EQ(full.width, 96);
  ASSERT_TRUE(DecodeWithMeta(heic, {}, &meta, &small, 40, 40));  // fitted 40x26: the 48x32 thumbnail
  EXPECT_EQ(small.width, 48);
  EXPECT_EQ(small.height, 32);
  ASSERT_TRUE(DecodeWithMeta(heic, {}, &meta, &large, 64, 64));  // fitted 64x42: larger than it
  EXPECT_EQ(large.width, 96);
  // The whole load fits the thumbnail to the target.
  imaging::SetLoadTargetSize(40, 40);
  Rgb loaded;
  const bool ok = DecodeFile(heic, &loaded);
  imaging::SetLoadTargetSize(0, 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(loaded.width, 40);
  EXPECT_EQ(loaded.height, 26);
}

// Our AVIF and JPEG XL files, lossy at the JPEG quality and lossless at 100, as the peers read them.
TEST(ModernWrite, PeersReadWhatWeWrite) {
  QualityReset reset;
  TempDir dir;
  const imaging::Raster photo = MakePhoto(131, 77);
  struct Case {
    int format;
    const char* decode;
  } cases[] = {{imaging::kFormatAvif, "avifdec -d 8"}, {imaging::kFormatJxl, "djxl"}};
  for (const Case& c : cases) {
    for (int quality : {60, 90, 100}) {
      SCOPED_TRACE(std::string(imaging::FindFormat(c.format)->name) + " at " + std::to_string(quality));
      imaging::SetJpegQuality(quality);
      const std::string file = dir.path("ours.bin"), png = dir.path("peer.png");
      ASSERT_EQ(EncodeFile(photo, c.format, file), 0);
      Rgb ours, peer;
      int format = -1;
      ASSERT_TRUE(DecodeFile(file, &ours, &format));
      EXPECT_EQ(format, c.format);
      ASSERT_TRUE(Shell(std::string(c.decode) + " " + file + " " + png + " >/dev/null 2>&1"));
      ASSERT_TRUE(MagickDecode(png, &peer));
      EXPECT_LE(MaxDiff(ours, peer), 0);
      if (quality == 100) {
        EXPECT_TRUE(SameRgb(peer, ToRgb(photo)));
      } else {
        EXPECT_GT(Psnr(peer, ToRgb(photo)), quality >= 90 ? 34 : 30);
      }
    }
    EXPECT_EQ(EncodeFile(MakeImage(8, 8, 8), c.format, dir.path("x.bin")), imaging::kErrDepth);
  }
  // A higher quality keeps more: the files grow with it.
  for (int format : {imaging::kFormatAvif, imaging::kFormatJxl}) {
    size_t last = 0;
    for (int quality : {30, 70, 95}) {
      imaging::SetJpegQuality(quality);
      ASSERT_EQ(EncodeFile(photo, format, dir.path("q.bin")), 0);
      const size_t size = ReadBytes(dir.path("q.bin")).size();
      EXPECT_GT(size, last) << imaging::FindFormat(format)->name << " at " << quality;
      last = size;
    }
  }
}

// Cut files and files with damaged bytes give the load error, never a picture made up or a crash.
TEST(ModernRead, CutAndDamagedFilesFailCleanly) {
  Sources src;
  const std::string cases[][2] = {
      {"heic", "heif-enc -q 70 " + src.photo + " -o "},
      {"avif", "avifenc -s 8 " + src.photo + " "},
      {"jxl", "cjxl -q 90 " + src.photo + " "},
      {"jxl lossless", "cjxl -d 0 " + src.photo + " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    const std::string file = src.dir.path("whole.bin");
    ASSERT_TRUE(Shell(c[1] + file + " >/dev/null 2>&1"));
    const std::vector<uint8_t> whole = ReadBytes(file);
    EXPECT_EQ(ExpectCutsFailCleanly(whole), 0);
    // Damage: runs of bytes overwritten through the header and the coded data.
    for (size_t at : {size_t(20), size_t(40), whole.size() / 3, whole.size() / 2}) {
      std::vector<uint8_t> damaged = whole;
      for (size_t i = at; i < std::min(at + 24, damaged.size()); ++i) damaged[i] = uint8_t(0xA5 ^ i);
      const imaging::Handle h = LoadBytes(damaged);
      if (h > 0) {
        imaging::CloseImage(h);
      } else {
        EXPECT_TRUE(h == imaging::kErrCorrupt || h == imaging::kErrFormat) << "damage at " << at << ": " << h;
      }
    }
  }
}

// A JPEG XL cut inside its pixel data shows what it had: the groups it holds whole are as in the whole
// file, and the load says the file ended early.
TEST(ModernRead, CutJxlGivesAPartialPicture) {
  TempDir dir;
  const std::string ppm = dir.path("big.ppm"), file = dir.path("big.jxl");
  ASSERT_TRUE(WritePpm(ppm, ToRgb(testpeer::MakePhoto(600, 520))));
  ASSERT_TRUE(Shell("cjxl -d 0 -e 3 " + ppm + " " + file + " >/dev/null 2>&1"));
  const std::vector<uint8_t> whole = ReadBytes(file);
  Rgb full;
  ASSERT_TRUE(DecodeFile(file, &full));
  const std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
  const imaging::Handle h = LoadBytes(part);
  ASSERT_GT(h, 0);
  EXPECT_EQ(imaging::LoadStatusOf(h), imaging::kPartial);
  const Rgb cut = ToRgb(*imaging::RasterOf(h));
  imaging::CloseImage(h);
  ASSERT_EQ(cut.width, full.width);
  ASSERT_EQ(cut.height, full.height);
  // The first group (256 x 256) comes first in the file.
  for (int y = 0; y < 256; ++y)
    ASSERT_TRUE(std::equal(&cut.pixels[size_t(y * cut.width) * 3], &cut.pixels[size_t(y * cut.width + 256) * 3],
                           &full.pixels[size_t(y * full.width) * 3]))
        << "row " << y;
  EXPECT_NE(cut.pixels, full.pixels);
}

// An HEIF item whose location declares more data than the file holds is damage, however much it
// declares: past libheif's own limit on an item's data too, which it refuses before allocating.
TEST(ModernRead, HeifItemLongerThanTheFileIsCorrupt) {
  const std::vector<uint8_t> whole = ReadBytes(std::string(TESSARAN_TEST_DATA) + "/corpus/peer.heic");
  // The item location box: version 1, 4-byte offsets and lengths, 4-byte base offsets; its first item's
  // one extent length comes after the id, method, reference, base offset, extent count and offset.
  const auto iloc = std::search(whole.begin(), whole.end(), std::begin("iloc"), std::end("iloc") - 1);
  ASSERT_NE(iloc, whole.end());
  const size_t box = size_t(iloc - whole.begin()) + 4;
  ASSERT_EQ(whole[box], 1);
  ASSERT_EQ(whole[box + 4], 0x44);
  ASSERT_EQ(whole[box + 5], 0x40);
  const size_t length = box + 6 + 2 + 2 + 2 + 2 + 4 + 2 + 4;
  for (uint32_t declared : {2046820362u, 600000000u, 100000000u}) {
    SCOPED_TRACE(declared);
    std::vector<uint8_t> lying = whole;
    for (int i = 0; i < 4; ++i) lying[length + size_t(i)] = uint8_t(declared >> (24 - 8 * i));
    EXPECT_EQ(LoadBytes(lying), imaging::kErrCorrupt);
  }
}

// A picture larger than the pixel limit is refused before it is decoded.
TEST(ModernRead, PixelLimitRefusesLargePictures) {
  Sources src;
  const std::string files[][2] = {{"heic", "heif-enc -q 50 " + src.photo + " -o "},
                                  {"avif", "avifenc -s 8 " + src.photo + " "},
                                  {"jxl", "cjxl -d 0 " + src.photo + " "}};
  for (const auto& f : files) {
    SCOPED_TRACE(f[0]);
    const std::string file = src.dir.path("p.bin");
    ASSERT_TRUE(Shell(f[1] + file + " >/dev/null 2>&1"));
    imaging::SetPixelLimit(96 * 64 - 1);
    const imaging::Handle h = LoadBytes(ReadBytes(file));
    imaging::SetPixelLimit(int64_t(1) << 28);
    EXPECT_EQ(h, imaging::kErrNoMemory);
  }
}

// The file with the size every ispe box (or only the `index`th) declares rewritten, and with `grid`
// a grid item's output size in its idat as well (a grid of one tile, 16-bit sizes).
std::vector<uint8_t> Declaring(std::vector<uint8_t> file, int index, uint32_t w, uint32_t h, bool grid) {
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) file[at + size_t(i)] = uint8_t(v >> (8 * (bytes - 1 - i)));
  };
  const std::string text(file.begin(), file.end());
  int n = 0;
  for (size_t at = text.find("ispe"); at != std::string::npos; at = text.find("ispe", at + 4), ++n)
    if (index < 0 || n == index) put(at + 8, w, 4), put(at + 12, h, 4);
  const size_t idat = text.find("idat");
  if (grid && idat != std::string::npos) {
    const uint8_t one[] = {0, 0, 0, 0};  // version, 16-bit sizes, 1 row, 1 column
    std::copy(one, one + 4, file.begin() + std::ptrdiff_t(idat + 4));
    put(idat + 8, w, 2), put(idat + 10, h, 2);
  }
  return file;
}

// What a reader tells the place of its picture, in order.
struct RecordingPlace : imaging::PicturePlace {
  std::vector<std::string> calls;
  void expect(size_t bytes) override { calls.push_back("expect " + std::to_string(bytes)); }
  uint8_t* block(size_t bytes) override {
    calls.push_back("block " + std::to_string(bytes));
    return nullptr;
  }
};

// A file whose items declare a larger picture than their coded data makes is refused before the
// picture is allocated (libavif and libheif make the declared size and fill the rest: 1.5 GB for an
// 819-byte file), and before its place is told to expect it (a BMP on tmpfs would reserve the file's
// space); a smaller declaration is a crop, read as avifdec shows it.
TEST(ModernRead, DeclaredSizeBeyondTheCodedDataIsRefused) {
  struct Case {
    const char* file;
    const char* what;
    int index;
    uint32_t w, h;
    bool grid;
    int loadedW;  // 0: refused as corrupt
  } cases[] = {
      {"peer.avif", "huge", -1, 16000, 16000, false, 0},
      {"peer.avif", "a row more than the frame", -1, 37, 24, false, 0},
      {"peer.avif", "a crop", -1, 20, 10, false, 20},
      {"peer-10bit-alpha.avif", "huge, with its alpha plane", -1, 16000, 16000, false, 0},
      // The sequence header allows 16000 x 16000; the frame is 37 x 23.
      {"frame-under-its-sequence.avif", "as it is", -1, 37, 23, false, 37},
      {"frame-under-its-sequence.avif", "as large as its sequence allows", -1, 16000, 16000, false, 0},
      {"peer.heic", "a tile beyond its coded size", 0, 16000, 16000, false, 0},
      {"peer.heic", "a grid beyond its one tile", 1, 16000, 16000, true, 0},
      {"peer.heic", "a grid and its tile declared huge", -1, 16000, 16000, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    const std::vector<uint8_t> file =
        Declaring(ReadBytes(TESSARAN_TEST_DATA "/corpus/" + std::string(c.file)), c.index, c.w, c.h, c.grid);
    const imaging::Reader* r = imaging::IdentifyReader(file, nullptr);
    ASSERT_NE(r, nullptr);
    imaging::ImageInfo info;
    ASSERT_EQ(r->readHeader(file, &info), imaging::kOk);
    imaging::Raster image;
    RecordingPlace place;
    imaging::DecodeOptions options;
    options.place = &place;
    const int s = r->decode(file, options, &image);
    if (c.loadedW == 0) {
      EXPECT_EQ(s, imaging::kErrCorrupt);
      EXPECT_TRUE(place.calls.empty());
    } else {
      ASSERT_EQ(s, imaging::kOk);
      EXPECT_EQ(image.width(), c.loadedW);
      const std::string bytes = std::to_string(image.dibSize());
      EXPECT_EQ(place.calls, (std::vector<std::string>{"expect " + bytes, "block " + bytes}));
    }
  }
}

// --- What the readers report into the meta record --------------------------------------------------

// An HEIC whose item carries a turn (written through libheif, as a phone stores one).
void WriteTurnedHeic(const std::string& path, const Rgb& picture, heif_orientation orientation) {
  heif_image* image = nullptr;
  ASSERT_EQ(
      heif_image_create(picture.width, picture.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code,
      heif_error_Ok);
  ASSERT_EQ(heif_image_add_plane(image, heif_channel_interleaved, picture.width, picture.height, 8).code,
            heif_error_Ok);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < picture.height; ++y)
    std::copy_n(&picture.pixels[size_t(y * picture.width) * 3], size_t(picture.width) * 3, plane + size_t(y) * stride);
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  ASSERT_EQ(heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code, heif_error_Ok);
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = orientation;
  EXPECT_EQ(heif_context_encode_image(ctx, image, encoder, options, nullptr).code, heif_error_Ok);
  EXPECT_EQ(heif_context_write_to_file(ctx, path.c_str()).code, heif_error_Ok);
  heif_encoding_options_free(options);
  heif_encoder_release(encoder);
  heif_image_release(image);
  heif_context_free(ctx);
}

// HEIF: libheif turns the picture (or leaves it with turning off) and the record says 1.
TEST(ModernMeta, HeifTurnsItselfAndReportsUpright) {
  Sources src;
  Rgb photo;
  ASSERT_TRUE(MagickDecode(src.photo, &photo));
  const std::string heic = src.dir.path("turned.heic");
  WriteTurnedHeic(heic, photo, heif_orientation_rotate_90_cw);
  Rgb turned, stored;
  imaging::PictureMeta meta;
  meta.orientation = 0;
  ASSERT_TRUE(DecodeWithMeta(heic, {true, true}, &meta, &turned));
  EXPECT_EQ(meta.orientation, 1);
  meta.orientation = 0;
  ASSERT_TRUE(DecodeWithMeta(heic, {false, true}, &meta, &stored));
  EXPECT_EQ(meta.orientation, 1);
  EXPECT_EQ(stored.width, 96);
  EXPECT_GT(Psnr(stored, photo), 35);
  EXPECT_GT(Psnr(turned, Oriented(photo, 6)), 35);
}

// AVIF: irot and imir as the Exif orientation that turns the picture as libheif does (heif-convert
// applies them to AVIF files); the stored picture itself comes unturned.
TEST(ModernMeta, AvifReportsItsTurnAsAnOrientation) {
  Sources src;
  struct Case {
    int angle, mode, orientation;
  } cases[] = {{0, -1, 1}, {1, -1, 8}, {2, -1, 3}, {3, -1, 6}, {0, 0, 4},
               {0, 1, 2},  {1, 0, 5},  {1, 1, 7},  {2, 0, 2},  {3, 1, 5}};
  Rgb photo;
  ASSERT_TRUE(MagickDecode(src.photo, &photo));
  for (const Case& c : cases) {
    SCOPED_TRACE("irot " + std::to_string(c.angle) + " imir " + std::to_string(c.mode));
    EXPECT_EQ(imaging::AvifOrientation(c.angle, c.mode), c.orientation);
    const std::string avif = src.dir.path("t.avif"), png = src.dir.path("t.png");
    std::string command = "avifenc -s 9 -l --irot " + std::to_string(c.angle);
    if (c.mode >= 0) command += " --imir " + std::to_string(c.mode);
    ASSERT_TRUE(Shell(command + " " + src.photo + " " + avif + " >/dev/null"));
    imaging::PictureMeta meta;
    Rgb ours, peer;
    ASSERT_TRUE(DecodeWithMeta(avif, {true, true}, &meta, &ours));
    EXPECT_EQ(meta.orientation, c.orientation);
    EXPECT_TRUE(SameRgb(ours, photo));
    ASSERT_TRUE(Shell("heif-convert " + avif + " " + png + " >/dev/null"));
    ASSERT_TRUE(MagickDecode(png, &peer));
    EXPECT_TRUE(SameRgb(Oriented(ours, meta.orientation), peer));
    // Turning off: nothing left to apply.
    ASSERT_TRUE(DecodeWithMeta(avif, {false, true}, &meta, &ours));
    EXPECT_EQ(meta.orientation, 1);
  }
}

// JPEG XL: with a record the stored orientation is kept and reported; without one libjxl turns the
// picture itself, to the same result.
TEST(ModernMeta, JxlKeepsAndReportsItsOrientation) {
  Sources src;
  for (int orientation : {1, 3, 6, 7, 8}) {
    SCOPED_TRACE(orientation);
    const std::string jpg = src.dir.path("o.jpg"), jxl = src.dir.path("o.jxl");
    ASSERT_TRUE(Shell("convert " + src.photo + " -quality 95 " + jpg +
                      " && exiftool -q -overwrite_original -Orientation=" + std::to_string(orientation) + " -n " + jpg +
                      " && cjxl " + jpg + " " + jxl + " >/dev/null 2>&1"));
    imaging::PictureMeta meta;
    Rgb kept, turnedByCodec, off;
    ASSERT_TRUE(DecodeWithMeta(jxl, {true, true}, &meta, &kept));
    EXPECT_EQ(meta.orientation, orientation);
    EXPECT_EQ(kept.width, 96);
    ASSERT_TRUE(DecodeWithMeta(jxl, {true, true}, nullptr, &turnedByCodec));
    EXPECT_TRUE(SameRgb(Oriented(kept, orientation), turnedByCodec));
    ASSERT_TRUE(DecodeWithMeta(jxl, {false, true}, &meta, &off));
    EXPECT_EQ(meta.orientation, 1);
    EXPECT_TRUE(SameRgb(off, kept));
  }
}

// The embedded profile's bytes in the record; none for sRGB pictures. JPEG XL's own colour space
// (lossy files) is decoded to sRGB when profiles are converted, so nothing is left to convert.
TEST(ModernMeta, ProfilesAreReported) {
  const std::string a98 = "/usr/share/color/icc/ghostscript/a98.icc";
  if (!std::ifstream(a98)) GTEST_SKIP() << "no Adobe RGB profile at " << a98;
  Sources src;
  const std::string tagged = src.dir.path("tagged.png"), icc = src.dir.path("embedded.icc");
  ASSERT_TRUE(Shell("convert " + src.photo + " -profile " + a98 + " " + tagged + " && convert " + tagged + " " + icc));
  // ImageMagick's own label for sRGB data: gAMA 1/2.2 with sRGB's chromaticities, which cjxl keeps.
  const std::string labelled = src.dir.path("labelled.png");
  ASSERT_TRUE(Shell("convert " + src.photo + " -depth 16 PNG48:" + labelled));
  const std::vector<uint8_t> profile = ReadBytes(icc);
  ASSERT_GT(profile.size(), 100u);
  struct Case {
    const char* what;
    std::string encode;
    bool hasProfile;
    imaging::LoadCorrections corrections{true, true};
  } cases[] = {
      {"heic", "heif-enc -q 80 " + tagged + " -o %o", true},
      {"heic sRGB", "heif-enc -q 80 " + src.photo + " -o %o", false},
      {"avif", "avifenc -s 9 --icc " + icc + " " + src.photo + " %o", true},
      {"avif sRGB", "avifenc -s 9 " + src.photo + " %o", false},
      {"jxl lossless", "cjxl -d 0 " + tagged + " %o", true},
      {"jxl lossy", "cjxl -q 85 " + tagged + " %o", false},
      {"jxl sRGB", "cjxl -q 85 " + src.photo + " %o", false},
      {"jxl labelled gamma 1/2.2", "cjxl -d 0 " + labelled + " %o", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = src.dir.path("p.bin");
    std::string command = c.encode;
    command.replace(command.find("%o"), 2, file);
    ASSERT_TRUE(Shell(command + " >/dev/null 2>&1"));
    imaging::PictureMeta meta;
    Rgb ours;
    ASSERT_TRUE(DecodeWithMeta(file, c.corrections, &meta, &ours));
    if (c.hasProfile) {
      EXPECT_EQ(meta.iccProfile, profile);
    } else {
      EXPECT_TRUE(meta.iccProfile.empty()) << meta.iccProfile.size();
    }
  }
  // Lossy JPEG XL with profile conversion off: its pixels in a space of their own, described.
  const std::string lossy = src.dir.path("lossy.jxl");
  ASSERT_TRUE(Shell("cjxl -q 85 " + tagged + " " + lossy + " >/dev/null 2>&1"));
  imaging::PictureMeta meta;
  Rgb ours;
  ASSERT_TRUE(DecodeWithMeta(lossy, {true, false}, &meta, &ours));
  EXPECT_FALSE(meta.iccProfile.empty());
}

TEST(ModernFormats, NamesAndDepths) {
  EXPECT_STREQ(imaging::FindFormat(imaging::kFormatHeif)->name, "HEIF");
  EXPECT_STREQ(imaging::FindFormat(imaging::kFormatAvif)->name, "AVIF");
  EXPECT_STREQ(imaging::FindFormat(imaging::kFormatJxl)->name, "JPEG XL");
  EXPECT_FALSE(imaging::CanWrite(imaging::kFormatHeif, 24));
  for (int format : {imaging::kFormatAvif, imaging::kFormatJxl}) {
    EXPECT_TRUE(imaging::CanWrite(format, 24));
    for (int bits : {1, 4, 8}) EXPECT_FALSE(imaging::CanWrite(format, bits));
  }
}

}  // namespace
