// PNG reader and writer against netpbm (pngtopam) and ImageMagick.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "LibCodecs.h"
#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

class PngWrite : public ::testing::TestWithParam<int> {};

// Ours writes, pngtopam and ours read back, pixels exact and the depth kept.
TEST_P(PngWrite, PeerAndSelfReadWhatWeWrite) {
  const int bits = GetParam();
  TempDir dir;
  const imaging::Raster image = MakeImage(37, 23, bits);
  const std::string png = dir.path("out.png"), ppm = dir.path("peer.ppm");
  ASSERT_EQ(EncodeFile(image, imaging::kFormatPng, png), 0);
  Rgb ours;
  int format = -1, readBits = 0;
  ASSERT_TRUE(DecodeFile(png, &ours, &format, &readBits));
  EXPECT_EQ(format, imaging::kFormatPng);
  EXPECT_EQ(readBits, bits);
  EXPECT_TRUE(SameRgb(ours, ToRgb(image)));
  ASSERT_TRUE(Shell("pngtopam " + png + " > " + ppm));
  Rgb peer;
  ASSERT_TRUE(ReadPnm(ppm, &peer));
  EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
}

INSTANTIATE_TEST_SUITE_P(Depths, PngWrite, ::testing::Values(1, 4, 8, 24));

// True colour goes through our own per-row filtering: every size from one pixel up, and a
// photograph whose rows take different filters, read back exactly by pngtopam and ImageMagick.
TEST(PngWrite, TrueColourRowFiltersReadBackExactly) {
  TempDir dir;
  for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 7}, std::pair{5, 1}, std::pair{2, 3}, std::pair{301, 199}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const imaging::Raster image = w > 100 ? MakePhoto(w, h, 5) : MakeImage(w, h, 24);
    const std::string png = dir.path("rgb.png"), ppm = dir.path("peer.ppm"), im = dir.path("im.ppm");
    ASSERT_EQ(EncodeFile(image, imaging::kFormatPng, png), 0);
    ASSERT_TRUE(Shell("pngtopam " + png + " > " + ppm));
    Rgb peer;
    ASSERT_TRUE(ReadPnm(ppm, &peer));
    EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
    if (!Have("convert")) continue;
    ASSERT_TRUE(Shell("convert " + png + " -depth 8 ppm:" + im));
    ASSERT_TRUE(ReadPnm(im, &peer));
    EXPECT_TRUE(SameRgb(peer, ToRgb(image)));
  }
}

// Files ImageMagick and pnmtopng write, compared with ImageMagick's decoding; alpha is flattened onto
// white on both sides.
TEST(PngRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* command;  // {src}: source PPM, {out}: the PNG
    int bits;
    double minPsnr;  // 0: exact
  } flavours[] = {
      {"RGB 8", "convert {src} PNG24:{out}", 24, 0},
      {"RGB 16", "convert {src} -depth 16 PNG48:{out}", 24, 0},
      {"RGB interlaced", "convert {src} -interlace PNG PNG24:{out}", 24, 0},
      {"RGBA 8", "convert {src} -alpha set -channel A -fx 'i/w' +channel PNG32:{out}", 24, 50},
      {"RGBA 16", "convert {src} -alpha set -channel A -fx 'j/h' +channel -depth 16 PNG64:{out}", 24, 50},
      {"RGB with tRNS colour", "pnmtopng -transparent rgb:ff/00/00 {src} > {out}", 24, 0},
      {"palette 8", "convert {src} -colors 200 PNG8:{out}", 8, 0},
      {"palette 4", "pnmquant 16 {src} | pnmtopng > {out}", 4, 0},
      {"palette 2-bit", "pnmquant 4 {src} | pnmtopng > {out}", 4, 0},
      {"palette with tRNS", "convert {src} -colors 30 -alpha set -channel A -fx 'i<10?0:1' +channel PNG8:{out}", 8, 0},
      {"grey 8", "ppmtopgm {src} | pnmtopng > {out}", 8, 0},
      // ImageMagick rounds 16-bit samples to 8 bits a little differently from libpng.
      {"grey 16", "convert {src} -colorspace gray -depth 16 -define png:color-type=0 png:{out}", 8, 45},
      {"grey 1-bit", "ppmtopgm {src} | pamthreshold | pnmtopng > {out}", 1, 0},
      {"grey 2-bit", "pgmramp -lr 45 31 | pamdepth 3 | pnmtopng > {out}", 4, 0},
      {"grey + alpha", "convert {src} -colorspace gray -alpha set -channel A -fx 'i/w' +channel -define png:color-type=4 png:{out}", 8, 45},
  };
  TempDir dir;
  const std::string src = dir.path("src.ppm");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakePhoto(45, 31))));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    std::string cmd = f.command;
    const std::string png = dir.path("peer.png");
    if (size_t at = cmd.find("{src}"); at != std::string::npos) cmd.replace(at, 5, src);
    cmd.replace(cmd.find("{out}"), 5, png);
    ASSERT_TRUE(Shell("((" + cmd + ") 2>/dev/null)"));
    Rgb ours, peer;
    int bits = 0;
    ASSERT_TRUE(DecodeFile(png, &ours, nullptr, &bits));
    EXPECT_EQ(bits, f.bits);
    ASSERT_TRUE(MagickDecode(png, &peer, "-background white -alpha remove -colorspace sRGB"));
    if (f.minPsnr == 0) {
      EXPECT_TRUE(SameRgb(ours, peer));
    } else {
      EXPECT_GT(Psnr(ours, peer), f.minPsnr);
    }
  }
}

TEST(PngRead, DamagedFilesFailCleanly) {
  TempDir dir;
  const std::string png = dir.path("a.png");
  ASSERT_EQ(EncodeFile(MakeImage(300, 200, 24), imaging::kFormatPng, png), 0);
  std::vector<uint8_t> whole = ReadBytes(png);
  // A cut inside the image data keeps the rows that were complete.
  EXPECT_GE(ExpectCutsFailCleanly(whole), 2);
  // A bad CRC in the header chunk is an error.
  std::vector<uint8_t> crc = whole;
  crc[29] ^= 0x55;
  EXPECT_EQ(LoadBytes(crc), imaging::kErrCorrupt);
}

// The memory a step touches beyond what the process held before it (its resident peak, reset first).
int64_t TouchedBy(const std::function<void()>& step) {
  auto field = [](const char* name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind(name, 0) == 0) return int64_t(std::stoll(line.substr(std::strlen(name)))) * 1024;
    return int64_t(-1);
  };
  std::ofstream("/proc/self/clear_refs") << "5";
  const int64_t before = field("VmRSS:");
  step();
  return field("VmHWM:") - before;
}

// A chunk with its CRC, declaring its real length unless told otherwise.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& body, int64_t declared = -1) {
  if (declared < 0) declared = int64_t(body.size());
  std::vector<uint8_t> out;
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t(declared >> (8 * i)));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  const uint32_t crc = libdeflate_crc32(0, out.data() + 4, out.size() - 4);
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t(crc >> (8 * i)));
  return out;
}

// A keyword, a compression byte (and for iCCP nothing more), then `zeros` zero bytes compressed.
std::vector<uint8_t> Compressed(const std::string& head, size_t zeros, const std::vector<uint8_t>& first = {}) {
  std::vector<uint8_t> raw(zeros, 0);
  std::copy(first.begin(), first.end(), raw.begin());
  libdeflate_compressor* z = libdeflate_alloc_compressor(6);
  std::vector<uint8_t> out(head.begin(), head.end());
  const size_t at = out.size();
  out.resize(at + libdeflate_zlib_compress_bound(z, raw.size()));
  out.resize(at + libdeflate_zlib_compress(z, raw.data(), raw.size(), out.data() + at, out.size() - at));
  libdeflate_free_compressor(z);
  return out;
}

// Chunks whose declared length no data holds, and small ones that inflate to far more than the file:
// nothing is allocated by a length or an inflated size, and a picture whose data came before is whole.
TEST(PngRead, LyingChunkLengthsAllocateNothing) {
  TempDir dir;
  const imaging::Raster image = MakeImage(40, 30, 24);
  const std::string png = dir.path("a.png");
  ASSERT_EQ(EncodeFile(image, imaging::kFormatPng, png), 0);
  const std::vector<uint8_t> whole = ReadBytes(png);
  constexpr size_t kAfterHeader = 33;  // signature and IHDR
  const size_t beforeEnd = whole.size() - 12;
  constexpr int64_t kLie = 2046820362;
  const std::vector<uint8_t> text(900, 'x');
  const std::vector<uint8_t> bigProfile = {0x04, 0, 0, 0};  // a profile header declaring 64 MB
  struct Case {
    const char* what;
    std::vector<uint8_t> chunk;
    size_t at;
    int status;  // of the load; the size query succeeds when this does
  } cases[] = {
      {"tEXt claiming 2 GB before the pixels", Chunk("tEXt", text, kLie), kAfterHeader, imaging::kErrCorrupt},
      {"zTXt claiming 2 GB before the pixels", Chunk("zTXt", text, kLie), kAfterHeader, imaging::kErrCorrupt},
      {"eXIf claiming 2 GB before the pixels", Chunk("eXIf", text, kLie), kAfterHeader, imaging::kErrCorrupt},
      {"unknown chunk claiming 2 GB after the pixels", Chunk("prVt", text, kLie), beforeEnd, imaging::kOk},
      {"tEXt claiming 2 GB after the pixels", Chunk("tEXt", text, kLie), beforeEnd, imaging::kOk},
      {"zTXt of 64 MB of zeros", Chunk("zTXt", Compressed(std::string("c\0\0", 3), 64 << 20)), kAfterHeader,
       imaging::kOk},
      {"iCCP of a 64 MB profile", Chunk("iCCP", Compressed(std::string("p\0\0", 3), 64 << 20, bigProfile)),
       kAfterHeader, imaging::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = whole;
    file.insert(file.begin() + std::ptrdiff_t(c.at), c.chunk.begin(), c.chunk.end());
    const std::string path = dir.path("lying.png");
    WriteBytes(path, file);
    int status = 0, size = 0, width = 0, height = 0;
    const int64_t touched = TouchedBy([&] {
      const int h = LoadBytes(file);
      status = h > 0 ? imaging::LoadStatusOf(h) : h;
      if (h > 0) imaging::CloseImage(h);
      size = imaging::SizeOfPath(path.c_str(), &width, &height);
    });
    EXPECT_LT(touched, int64_t(32) << 20);
    EXPECT_EQ(status, c.status);
    if (c.status == imaging::kOk) {
      EXPECT_EQ(size, imaging::kFormatPng);
      EXPECT_EQ(width, 40);
      EXPECT_EQ(height, 30);
      Rgb ours;
      ASSERT_TRUE(DecodeFile(path, &ours));
      EXPECT_TRUE(SameRgb(ours, ToRgb(image)));
    } else {
      EXPECT_EQ(size, imaging::kErrCorrupt);
    }
  }
}

}  // namespace
