// Conversions between the raw formats band by band: the same bytes as a load and a write, for every
// reader and writer pair that streams, at each depth, in pictures of one band and of several; the
// cases that must go the long way; cut files.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Peer.h"
#include "imaging/Imaging.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

constexpr int kBmp = 1, kPcx = 2, kTarga = 3, kXwd = 36, kSun = 37;
constexpr int kPbm = imaging::kFormatPbm, kPgm = imaging::kFormatPgm, kPpm = imaging::kFormatPpm,
              kPam = imaging::kFormatPam;

// The output of a conversion from `in` to a new file `out`: streamed, or through a load and a write.
struct Converted {
  int status = 0;
  bool readFailed = false;
  std::vector<uint8_t> bytes;
};

// `access`: O_WRONLY, or O_RDWR for a file a conversion may map.
Converted Stream(const std::string& in, const std::string& out, int format, int access = O_WRONLY) {
  Converted c;
  const int src = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
  const int dst = ::open(out.c_str(), access | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  c.status = imaging::ConvertFile(src, 0, dst, format, &c.readFailed);
  ::close(src);
  ::close(dst);
  c.bytes = ReadBytes(out);
  return c;
}

Converted LoadAndWrite(const std::string& in, const std::string& out, int format) {
  Converted c;
  const int src = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
  const imaging::Handle h = imaging::LoadFromFile(src, 0);
  ::close(src);
  if (h < 0) {
    c.status = h;
    return c;
  }
  const int dst = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  c.status = imaging::WriteToFile(h, dst, format);
  ::close(dst);
  imaging::CloseImage(h);
  c.bytes = ReadBytes(out);
  return c;
}

struct Source {
  const char* name;
  int format;        // written by our own writer
  const char* peer;  // or by this ImageMagick command from our BMP
};

// Our writers give PCX from the top, Targa RLE from the bottom, plain Sun, XWD and BMP rows; a top-down
// BMP is made by hand, ImageMagick adds uncompressed and top-left Targa and run-coded Sun files.
const Source kSources[] = {
    {"bmp", kBmp, nullptr},
    {"pcx", kPcx, nullptr},
    {"tga", kTarga, nullptr},
    {"ras", kSun, nullptr},
    {"xwd", kXwd, nullptr},
    {"down.bmp", kBmp, nullptr},
    {"plain.tga", 0, "convert bmp:{in} -compress none tga:{out}"},
    {"top.tga", 0, "convert bmp:{in} -orient TopLeft -compress RLE tga:{out}"},
    {"rle.ras", 0, "convert bmp:{in} -compress RLE sun:{out}"},
    {"pbm", kPbm, nullptr},
    {"pgm", kPgm, nullptr},
    {"ppm", kPpm, nullptr},
    {"pam", kPam, nullptr},
    {"plain.ppm", 0, "convert bmp:{in} -compress none ppm:{out}"},
    {"16.ppm", 0, "convert bmp:{in} -depth 16 ppm:{out}"},
};

std::string Fill(std::string command, const std::string& in, const std::string& out) {
  command.replace(command.find("{in}"), 4, in);
  command.replace(command.find("{out}"), 5, out);
  return command;
}

// Our BMP file turned top-down: the height negated and the rows in the other order.
void MakeTopDown(const std::string& path) {
  std::vector<uint8_t> b = ReadBytes(path);
  const uint32_t offset = b[10] | b[11] << 8 | b[12] << 16 | uint32_t(b[13]) << 24;
  const int32_t height = int32_t(b[22] | b[23] << 8 | b[24] << 16 | uint32_t(b[25]) << 24);
  const size_t stride = (b.size() - offset) / size_t(height);
  std::vector<uint8_t> out(b.begin(), b.begin() + offset);
  for (int32_t y = height - 1; y >= 0; --y)
    out.insert(out.end(), b.begin() + std::ptrdiff_t(offset + size_t(y) * stride),
               b.begin() + std::ptrdiff_t(offset + size_t(y + 1) * stride));
  const uint32_t neg = uint32_t(-height);
  for (int k = 0; k < 4; ++k) out[size_t(22 + k)] = uint8_t(neg >> (8 * k));
  WriteBytes(path, out);
}

TEST(StreamConvert, SameBytesAsLoadAndWrite) {
  TempDir dir;
  // Bands of a few rows: 37 x 23 (odd row lengths) and 301 x 97 cross many at every depth, and one
  // band holds a whole 1 x 5.
  imaging::SetBandBytes(1000);
  for (const auto& [width, height] : {std::pair{37, 23}, std::pair{301, 97}, std::pair{1, 5}})
    for (int bits : {1, 4, 8, 24}) {
      const imaging::Raster image = bits == 24 ? MakePhoto(width, height, 3) : MakeImage(width, height, bits, 3);
      const std::string bmp = dir.path("image.bmp");
      ASSERT_EQ(EncodeFile(image, kBmp, bmp), 0);
      for (const Source& s : kSources) {
        const std::string in = dir.path(std::string("in.") + s.name);
        if (s.peer) {
          // The peer would store these deeper (a PPM always holds 24 bits).
          const bool ppm = std::string(s.name).find("ppm") != std::string::npos;
          if (bits < (ppm ? 24 : 8) || !Shell(Fill(s.peer, bmp, in))) continue;
        } else if (EncodeFile(image, s.format, in) != 0) {
          continue;  // a depth this format does not store
        }
        if (std::string(s.name) == "down.bmp") MakeTopDown(in);
        for (int to : {kBmp, kPcx, kTarga, kSun, kXwd, kPbm, kPgm, kPpm, kPam}) {
          SCOPED_TRACE(testing::Message() << width << "x" << height << " " << bits << " bits, " << s.name
                                          << " to format " << to);
          const Converted a = Stream(in, dir.path("streamed"), to);
          const Converted b = LoadAndWrite(in, dir.path("written"), to);
          if (!imaging::CanWrite(to, bits)) {
            EXPECT_EQ(a.status, imaging::kNotStreamed);
            EXPECT_TRUE(a.bytes.empty());
            continue;
          }
          ASSERT_EQ(b.status, 0);
          if (a.status == imaging::kNotStreamed) {
            // Only a source that comes in one order for a writer that asks for the other goes the long way
            // (ImageMagick may or may not honour the top-left origin).
            const std::string name = s.name;
            const bool fromTop = name == "pcx" || name == "rle.ras" || name == "top.tga" || name == "plain.ppm";
            const bool fromBottom = name == "tga" || name == "top.tga";
            EXPECT_TRUE((to == kTarga && fromTop) || (to != kTarga && to != kBmp && fromBottom)) << "not streamed";
            EXPECT_TRUE(a.bytes.empty());
            continue;
          }
          ASSERT_EQ(a.status, 0);
          EXPECT_TRUE(a.bytes == b.bytes) << "streamed " << a.bytes.size() << " bytes, written " << b.bytes.size();
        }
      }
    }
  imaging::SetBandBytes(0);
}

// A file cut inside its pixels converts to what its load keeps (the complete rows, the rest zero); one
// without a single complete row, a file of another format and a decode at a target size go the long way.
TEST(StreamConvert, CutFilesAndTheLongWay) {
  TempDir dir;
  const imaging::Raster image = MakePhoto(300, 200, 4);
  for (int format : {kBmp, kPcx, kTarga, kSun, kXwd, kPpm}) {
    SCOPED_TRACE(format);
    const std::string whole = dir.path("whole");
    ASSERT_EQ(EncodeFile(image, format, whole), 0);
    const std::vector<uint8_t> bytes = ReadBytes(whole);
    const std::string cut = dir.path("cut");
    WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)));
    const Converted b = LoadAndWrite(cut, dir.path("written"), kBmp);
    const Converted a = Stream(cut, dir.path("streamed"), kBmp);
    if (b.status < 0) {
      EXPECT_EQ(a.status, imaging::kNotStreamed);  // the load's own failure is the caller's to report
    } else {
      EXPECT_EQ(a.status, imaging::kPartial);  // run-coded rows that ended early
      EXPECT_TRUE(a.bytes == b.bytes);
    }
    WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 140));
    EXPECT_EQ(Stream(cut, dir.path("streamed"), kBmp).status, imaging::kNotStreamed);
  }
  const std::string jpeg = dir.path("in.jpg");
  ASSERT_EQ(EncodeFile(image, 13, jpeg), 0);
  EXPECT_EQ(Stream(jpeg, dir.path("streamed"), kBmp).status, imaging::kNotStreamed);
  const std::string bmp = dir.path("in.bmp");
  ASSERT_EQ(EncodeFile(image, kBmp, bmp), 0);
  EXPECT_EQ(Stream(bmp, dir.path("streamed"), 13).status, imaging::kNotStreamed);  // no streaming writer
  imaging::SetLoadTargetSize(30, 20);
  EXPECT_EQ(Stream(bmp, dir.path("streamed"), kPcx).status, imaging::kNotStreamed);
  imaging::SetLoadTargetSize(0, 0);
  EXPECT_EQ(Stream(bmp, dir.path("streamed"), kPcx).status, 0);
}

// HEIF, AVIF and JPEG XL pictures large enough are decoded straight into the BMP's pages on tmpfs: the
// same bytes as a load and a write. A file the conversion cannot map, one that fails to load and a
// picture too small to pay go the long way with nothing written; one cut short keeps what its load does.
TEST(StreamConvert, ModernPicturesDecodedIntoTheFileOnTmpfs) {
  struct statfs fs;
  if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) GTEST_SKIP() << "no tmpfs at /dev/shm";
  TempDir dir("/dev/shm");
  const std::string png = dir.path("in.png"), small = dir.path("small.png");
  ASSERT_TRUE(Shell("convert -size 2400x2400 gradient:'#204080'-'#f0c020' -swirl 90 " + png +
                    " && convert -size 240x240 gradient: " + small));
  struct Case {
    const char* name;
    std::string encode;  // %i to %o
  } cases[] = {
      {"in.avif", "avifenc -s 10 -j all %i %o"},
      {"in.jxl", "cjxl -e 1 -q 80 %i %o"},
      {"in.heic", "heif-enc -q 50 -p preset=ultrafast %i -o %o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.path(c.name), cut = dir.path(std::string("cut-") + c.name);
    auto encode = [&](const std::string& from, const std::string& to) {
      std::string command = c.encode;
      command.replace(command.find("%i"), 2, from);
      command.replace(command.find("%o"), 2, to);
      return Shell(command + " >/dev/null");
    };
    if (!encode(png, in)) {
      ADD_FAILURE() << "the peer encoder failed";
      continue;
    }
    const Converted b = LoadAndWrite(in, dir.path("written.bmp"), kBmp);
    ASSERT_EQ(b.status, 0);
    const Converted a = Stream(in, dir.path("mapped.bmp"), kBmp, O_RDWR);
    EXPECT_EQ(a.status, 0);
    EXPECT_TRUE(a.bytes == b.bytes);

    const Converted writeOnly = Stream(in, dir.path("write-only.bmp"), kBmp);
    EXPECT_EQ(writeOnly.status, imaging::kNotStreamed);
    EXPECT_TRUE(writeOnly.bytes.empty());

    const std::vector<uint8_t> bytes = ReadBytes(in);
    WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)));
    const Converted cutLoad = LoadAndWrite(cut, dir.path("cut-written.bmp"), kBmp);
    const Converted cutMapped = Stream(cut, dir.path("cut-mapped.bmp"), kBmp, O_RDWR);
    if (cutLoad.status < 0) {
      EXPECT_EQ(cutMapped.status, imaging::kNotStreamed);
      EXPECT_TRUE(cutMapped.bytes.empty());
    } else {
      EXPECT_EQ(cutMapped.status, imaging::kPartial);
      EXPECT_TRUE(cutMapped.bytes == cutLoad.bytes);
    }

    ASSERT_TRUE(encode(small, in));
    const Converted smallOne = Stream(in, dir.path("small.bmp"), kBmp, O_RDWR);
    EXPECT_EQ(smallOne.status, imaging::kNotStreamed);
    EXPECT_TRUE(smallOne.bytes.empty());
  }
}

}  // namespace
