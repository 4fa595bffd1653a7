// The load's corrections: orientation tags against exiftran and ImageMagick, embedded colour profiles
// against ImageMagick's -profile, damaged tag blocks, camera tags and saving upright.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Peer.h"
#include "imaging/Imaging.h"
#include "imaging/PhotoTags.h"
#include "imaging/codecs/pcodecs.h"
#include "imaging/ops/Parallel.h"

using namespace testpeer;

namespace {

// Sets the corrections for one test and puts the defaults back.
struct Corrections {
  Corrections(bool turn, bool convert) { imaging::SetLoadCorrections({turn, convert}); }
  ~Corrections() { imaging::SetLoadCorrections({}); }
};

int MaxDiff(const Rgb& a, const Rgb& b) {
  if (a.width != b.width || a.height != b.height) {
    ADD_FAILURE() << "sizes " << a.width << "x" << a.height << " and " << b.width << "x" << b.height;
    return 256;
  }
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  return worst;
}

Rgb Decoded(const std::string& path, bool turn, bool convert) {
  Corrections c(turn, convert);
  Rgb out;
  EXPECT_TRUE(DecodeFile(path, &out)) << path;
  return out;
}

Rgb Peer(const std::string& command, const std::string& ppm) {
  Rgb out;
  EXPECT_TRUE(Shell(command)) << command;
  EXPECT_TRUE(ReadPnm(ppm, &out)) << ppm;
  return out;
}

// An asymmetric photograph as a 4:4:4 JPEG (every transform lossless for exiftran), 64 x 48.
std::string MakeJpeg(const TempDir& dir) {
  const std::string ppm = dir.path("base.ppm"), jpg = dir.path("base.jpg");
  EXPECT_TRUE(WritePpm(ppm, ToRgb(MakePhoto(64, 48, 7))));
  EXPECT_TRUE(Shell("cjpeg -sample 1x1 -quality 92 " + ppm + " > " + jpg));
  return jpg;
}

// Every orientation value on one JPEG: the upright picture is exiftran's (within 3 levels: its lossless
// transforms reorder and negate DCT coefficients, and the inverse DCT does not round the same way on
// them), exactly ImageMagick's geometry on the stored pixels, and the stored pixels with turning off.
TEST(Orientation, EveryValueAgainstExiftranAndImageMagick) {
  TempDir dir;
  const std::string base = MakeJpeg(dir);
  const Rgb stored = Peer("djpeg -ppm " + base + " > " + dir.path("stored.ppm"), dir.path("stored.ppm"));
  static const char* kGeometry[9] = {"",           "",           "-flop",       "-rotate 180", "-flip",
                                     "-transpose", "-rotate 90", "-transverse", "-rotate 270"};
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const std::string tagged = dir.path("t" + std::to_string(o) + ".jpg");
    ASSERT_TRUE(Shell("exiftool -q -n -Orientation=" + std::to_string(o) + " -o " + tagged + " " + base));
    const std::string ref = dir.path("ref.ppm");
    const Rgb exiftran =
        Peer("exiftran -a -o " + dir.path("ref" + std::to_string(o) + ".jpg") + " " + tagged +
                 " 2>/dev/null && djpeg -ppm " + dir.path("ref" + std::to_string(o) + ".jpg") + " > " + ref,
             ref);
    const Rgb magick = Peer("convert " + dir.path("stored.ppm") + " " + kGeometry[o] + " " + ref, ref);
    const Rgb ours = Decoded(tagged, true, true);
    EXPECT_LE(MaxDiff(ours, exiftran), 3);
    EXPECT_EQ(MaxDiff(ours, magick), 0);
    EXPECT_EQ(MaxDiff(Decoded(tagged, false, true), stored), 0);

    // The size query gives the size the picture shows at.
    int w = 0, h = 0;
    {
      Corrections on(true, true);
      ASSERT_GE(imaging::SizeOfPath(tagged.c_str(), &w, &h), 0);
      EXPECT_EQ(w, o >= 5 ? 48 : 64);
      EXPECT_EQ(h, o >= 5 ? 64 : 48);
      // A thumbnail box: the turned picture fits it, upright.
      const int fd = ::open(tagged.c_str(), O_RDONLY);
      const imaging::Handle th = imaging::LoadFromFileAtSize(fd, 0, 32, 24);
      ::close(fd);
      ASSERT_GT(th, 0);
      int bits = 0;
      imaging::GetImageInfo(th, &w, &h, &bits);
      imaging::CloseImage(th);
      EXPECT_EQ(h, o >= 5 ? 24 : 24);
      EXPECT_EQ(w, o >= 5 ? 18 : 32);
    }
    Corrections off(false, true);
    ASSERT_GE(imaging::SizeOfPath(tagged.c_str(), &w, &h), 0);
    EXPECT_EQ(w, 64);
  }
}

// The other readers that carry the tag: PNG (eXIf), TIFF (its own tag, on both of the reader's paths)
// and WebP (the EXIF chunk), each against ImageMagick's geometry on the stored pixels.
TEST(Orientation, PngTiffWebp) {
  TempDir dir;
  const std::string src = dir.path("src.ppm");
  const Rgb photo = ToRgb(MakePhoto(40, 24, 3));
  ASSERT_TRUE(WritePpm(src, photo));
  const std::string exif = dir.path("exif.bin");
  ASSERT_TRUE(Shell("exiftool -q -n -Orientation=6 -o " + dir.path("o6.jpg") + " " + MakeJpeg(dir) +
                    " && exiftool -b -Exif " + dir.path("o6.jpg") + " > " + exif));
  struct Case {
    const char* what;
    const char* make;  // {src}: the PPM, {out}: the file, {exif}: an Exif block with orientation 6
    const char* ext;
    int orientation;
    const char* geometry;
  } cases[] = {
      {"PNG eXIf", "convert {src} {out}.0.png && exiftool -q -n -Orientation=8 -o {out} {out}.0.png", ".png", 8,
       "-rotate 270"},
      {"TIFF", "convert {src} -compress none {out} && tiffset -s 274 6 {out}", ".tif", 6, "-rotate 90"},
      {"TIFF 16-bit (RGBA path)", "convert {src} -depth 16 -compress none {out} && tiffset -s 274 3 {out}", ".tif", 3,
       "-rotate 180"},
      {"TIFF 16-bit turned", "convert {src} -depth 16 -compress none {out} && tiffset -s 274 7 {out}", ".tif", 7,
       "-transverse"},
      {"WebP EXIF", "cwebp -quiet -lossless {src} -o {out}.0.webp && webpmux -set exif {exif} {out}.0.webp -o {out}",
       ".webp", 6, "-rotate 90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir.path(std::string("file") + std::to_string(&c - cases) + c.ext);
    std::string cmd = c.make;
    for (auto [key, value] : {std::pair<std::string, std::string>{"{src}", src}, {"{out}", out}, {"{exif}", exif}})
      for (size_t at; (at = cmd.find(key)) != std::string::npos;) cmd.replace(at, key.size(), value);
    ASSERT_TRUE(Shell(cmd + " > /dev/null"));
    const std::string ref = dir.path("ref.ppm");
    const Rgb magick = Peer("convert " + src + " " + c.geometry + " " + ref, ref);
    EXPECT_EQ(MaxDiff(Decoded(out, true, true), magick), 0);
    EXPECT_EQ(MaxDiff(Decoded(out, false, true), photo), 0);
    imaging::PhotoTags tags;
    ASSERT_EQ(imaging::PhotoTagsOfPath(out.c_str(), &tags), 0);
    EXPECT_EQ(tags.orientation, c.orientation);
  }
}

// Profiles made the way cameras and phones describe them: Adobe RGB (1998) and Display P3.
std::string WriteProfile(const std::string& path, bool p3) {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = p3 ? cmsCIExyYTRIPLE{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}
                                       : cmsCIExyYTRIPLE{{0.640, 0.330, 1}, {0.210, 0.710, 1}, {0.150, 0.060, 1}};
  const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = p3 ? cmsBuildParametricToneCurve(nullptr, 4, srgb) : cmsBuildGamma(nullptr, 563.0 / 256);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  EXPECT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
  cmsCloseProfile(profile);
  cmsFreeToneCurve(curve);
  return path;
}

std::string WriteSrgbProfile(const std::string& path) {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  EXPECT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
  cmsCloseProfile(profile);
  return path;
}

std::string WriteGreyProfile(const std::string& path) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  EXPECT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
  cmsCloseProfile(profile);
  cmsFreeToneCurve(curve);
  return path;
}

std::string Fill(std::string cmd, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [key, value] : values)
    for (size_t at; (at = cmd.find(key)) != std::string::npos;) cmd.replace(at, key.size(), value);
  return cmd;
}

// Each format's profile, converted to sRGB: within one level of ImageMagick converting the same stored
// pixels from the same profile (both through Little CMS, perceptual intent). tificc 2.14 is not the peer:
// on these TIFFs it gave the same output whatever input profile -i named.
TEST(Profile, AdobeRgbAndDisplayP3AgainstImageMagick) {
  TempDir dir;
  const std::string src = dir.path("src.ppm");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakePhoto(96, 64, 5))));
  struct Format {
    const char* what;
    const char* make;  // {src}, {icc}, {out}
    const char* ext;
  } formats[] = {
      {"JPEG APP2", "convert {src} -profile {icc} -sampling-factor 1x1 -quality 95 {out}", ".jpg"},
      {"PNG iCCP", "convert {src} -profile {icc} {out}", ".png"},
      {"PNG palette iCCP", "convert {src} -colors 50 -profile {icc} PNG8:{out}", ".png"},
      {"TIFF", "convert {src} -profile {icc} -compress none {out}", ".tif"},
      {"WebP ICCP", "cwebp -quiet -lossless {src} -o {out}.0.webp && webpmux -set icc {icc} {out}.0.webp -o {out}",
       ".webp"},
  };
  const std::string srgb = WriteSrgbProfile(dir.path("srgb.icc"));
  for (bool p3 : {false, true}) {
    const std::string icc = WriteProfile(dir.path(p3 ? "p3.icc" : "adobe.icc"), p3);
    for (const Format& f : formats) {
      SCOPED_TRACE(std::string(p3 ? "Display P3, " : "Adobe RGB, ") + f.what);
      const std::string out = dir.path(std::string("file") + std::to_string(&f - formats) + f.ext);
      ASSERT_TRUE(Shell(Fill(f.make, {{"{src}", src}, {"{icc}", icc}, {"{out}", out}}) + " > /dev/null"));
      const Rgb stored = Decoded(out, true, false);
      // The stored pixels, given the profile and converted to sRGB by ImageMagick.
      ASSERT_TRUE(WritePpm(dir.path("stored.ppm"), stored));
      const std::string ref = dir.path("ref.ppm");
      const Rgb peer = Peer(Fill("convert {s} -profile {icc} -profile {srgb} -depth 8 {ref}",
                                 {{"{s}", dir.path("stored.ppm")}, {"{icc}", icc}, {"{srgb}", srgb}, {"{ref}", ref}}),
                            ref);
      const Rgb ours = Decoded(out, true, true);
      EXPECT_LE(MaxDiff(ours, peer), 1);
      // Wide-gamut colours move: the conversion did something.
      EXPECT_GT(MaxDiff(ours, stored), 10);
    }
  }
}

// A grey picture takes a grey profile (its table converted); a profile for sRGB changes nothing; a
// profile for other colours than the picture's is ignored.
TEST(Profile, GreySrgbAndMismatched) {
  TempDir dir;
  const std::string src = dir.path("src.ppm");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakePhoto(48, 32, 9))));
  const std::string grey = WriteGreyProfile(dir.path("grey.icc"));
  const std::string adobe = WriteProfile(dir.path("adobe.icc"), false);
  const std::string srgb = WriteSrgbProfile(dir.path("srgb.icc"));
  const std::string greyJpg = dir.path("grey.jpg");
  ASSERT_TRUE(Shell("convert " + src + " -colorspace gray -profile " + grey + " -quality 95 " + greyJpg));
  const Rgb stored = Decoded(greyJpg, true, false);
  ASSERT_TRUE(WritePpm(dir.path("gs.ppm"), stored));
  const std::string ref = dir.path("ref.ppm");
  const Rgb peer = Peer(Fill("convert {s} -colorspace gray -profile {icc} -profile {srgb} -depth 8 {ref}",
                             {{"{s}", dir.path("gs.ppm")}, {"{icc}", grey}, {"{srgb}", srgb}, {"{ref}", ref}}),
                        ref);
  const Rgb ours = Decoded(greyJpg, true, true);
  EXPECT_LE(MaxDiff(ours, peer), 1);
  EXPECT_GT(MaxDiff(ours, stored), 10);  // gamma 1.8 to sRGB's curve

  struct Case {
    const char* what;
    std::string make;
  } cases[] = {
      {"sRGB profile", "convert " + src + " -profile " + srgb + " -quality 95 {out}"},
      {"grey profile on colour",
       "convert " + src + " -quality 95 {out}.jpg && exiftool -q \"-ICC_Profile<=" + grey + "\" -o {out} {out}.jpg"},
      {"colour profile on grey", "convert " + src +
                                     " -colorspace gray -quality 95 {out}.jpg && exiftool -q "
                                     "\"-ICC_Profile<=" +
                                     adobe + "\" -o {out} {out}.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir.path(std::string("case") + std::to_string(&c - cases) + ".jpg");
    ASSERT_TRUE(Shell(Fill(c.make, {{"{out}", out}})));
    EXPECT_EQ(MaxDiff(Decoded(out, true, true), Decoded(out, true, false)), 0);
  }
}

}  // namespace

namespace {

using Bytes = std::vector<uint8_t>;

// The JPEG with extra marker segments right after its start marker.
Bytes WithSegments(const Bytes& jpeg, const std::vector<std::pair<int, Bytes>>& segments) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const auto& [marker, body] : segments) {
    const size_t n = body.size() + 2;
    out.insert(out.end(), {0xFF, uint8_t(marker), uint8_t(n >> 8), uint8_t(n)});
    out.insert(out.end(), body.begin(), body.end());
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

Bytes IccChunk(int seq, int total, const Bytes& part) {
  Bytes b{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, uint8_t(seq), uint8_t(total)};
  b.insert(b.end(), part.begin(), part.end());
  return b;
}

Bytes ExifSegment(const Bytes& tiff) {
  Bytes b{'E', 'x', 'i', 'f', 0, 0};
  b.insert(b.end(), tiff.begin(), tiff.end());
  return b;
}

// A little-endian Exif block: IFD0 at 8 with the given entries (tag, type, count, value or offset),
// then `tail` from offset 8 + 2 + 12n + 4.
Bytes ExifBlock(const std::vector<std::array<uint32_t, 4>>& entries, const Bytes& tail = {}, uint32_t count = 0) {
  Bytes b{'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u16(count ? count : uint32_t(entries.size()));
  for (const auto& e : entries) u16(e[0]), u16(e[1]), u32(e[2]), u32(e[3]);
  u32(0);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// Profiles in numbered chunks in any order are put together; a damaged profile or Exif block of any
// kind leaves the load as it would be without it.
TEST(Profile, ChunksAndDamagedBlocks) {
  TempDir dir;
  const Bytes jpeg = ReadBytes(MakeJpeg(dir));
  const Bytes icc = ReadBytes(WriteProfile(dir.path("adobe.icc"), false));
  const size_t third = icc.size() / 3;
  const Bytes a(icc.begin(), icc.begin() + third), b(icc.begin() + third, icc.begin() + 2 * third),
      c(icc.begin() + 2 * third, icc.end());
  Bytes junk(icc.size());
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 131 + 7);
  const std::string plain = dir.path("plain.jpg");
  WriteBytes(plain, jpeg);
  const Rgb stored = Decoded(plain, true, true);
  WriteBytes(dir.path("whole.jpg"), WithSegments(jpeg, {{0xE2, IccChunk(1, 1, icc)}}));
  const Rgb converted = Decoded(dir.path("whole.jpg"), true, true);
  ASSERT_GT(MaxDiff(converted, stored), 10);

  struct Case {
    const char* what;
    std::vector<std::pair<int, Bytes>> segments;
    bool converts;
  } cases[] = {
      {"three chunks", {{0xE2, IccChunk(1, 3, a)}, {0xE2, IccChunk(2, 3, b)}, {0xE2, IccChunk(3, 3, c)}}, true},
      {"chunks out of order", {{0xE2, IccChunk(3, 3, c)}, {0xE2, IccChunk(1, 3, a)}, {0xE2, IccChunk(2, 3, b)}}, true},
      {"a chunk missing", {{0xE2, IccChunk(1, 3, a)}, {0xE2, IccChunk(3, 3, c)}}, false},
      {"a chunk twice", {{0xE2, IccChunk(1, 2, a)}, {0xE2, IccChunk(1, 2, a)}, {0xE2, IccChunk(2, 2, b)}}, false},
      {"counts disagree", {{0xE2, IccChunk(1, 2, a)}, {0xE2, IccChunk(2, 3, b)}}, false},
      {"chunk number 0", {{0xE2, IccChunk(0, 1, icc)}}, false},
      {"junk profile", {{0xE2, IccChunk(1, 1, junk)}}, false},
      {"cut profile", {{0xE2, IccChunk(1, 1, Bytes(icc.begin(), icc.begin() + icc.size() / 2))}}, false},
      {"empty Exif", {{0xE1, ExifSegment({})}}, false},
      {"Exif directory past the end", {{0xE1, ExifSegment({'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0xFF})}}, false},
      {"Exif count past the end", {{0xE1, ExifSegment(ExifBlock({}, {}, 0xFFFF))}}, false},
      {"orientation 9", {{0xE1, ExifSegment(ExifBlock({{0x112, 3, 1, 9}}))}}, false},
      {"orientation value out of bounds", {{0xE1, ExifSegment(ExifBlock({{0x112, 3, 0x40000000, 0xFFFF}}))}}, false},
      {"not Exif", {{0xE1, Bytes{'h', 't', 't', 'p', ':', '/', '/', 0}}}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = dir.path("case.jpg");
    WriteBytes(path, WithSegments(jpeg, k.segments));
    EXPECT_EQ(MaxDiff(Decoded(path, true, true), k.converts ? converted : stored), 0);
    imaging::PhotoTags tags;
    EXPECT_EQ(imaging::PhotoTagsOfPath(path.c_str(), &tags), 0);
  }
}

// Camera tags written by exiftool, read back from each format that carries them.
TEST(PhotoTags, FromEveryFormat) {
  TempDir dir;
  const std::string jpg = dir.path("tags.jpg"), exif = dir.path("exif.bin"), src = dir.path("src.ppm");
  ASSERT_TRUE(WritePpm(src, ToRgb(MakePhoto(32, 16, 2))));
  const std::string tags =
      "-Make=Canon '-Model=Canon EOS R5' '-LensModel=RF24-105mm F4 L IS USM' -ExposureTime=1/250 -FNumber=5.6 "
      "-ISO=200 -FocalLength=35 '-DateTimeOriginal=2024:05:06 07:08:09' -GPSLatitude=48.8584 -GPSLatitudeRef=N "
      "-GPSLongitude=2.2945 -GPSLongitudeRef=W -GPSAltitude=35.5 -GPSAltitudeRef=0 -Orientation=6 -n";
  ASSERT_TRUE(Shell("exiftool -q " + tags + " -o " + jpg + " " + MakeJpeg(dir) + " && exiftool -b -Exif " + jpg +
                    " > " + exif));
  const std::string png = dir.path("tags.png"), tif = dir.path("tags.tif"), webp = dir.path("tags.webp");
  ASSERT_TRUE(Shell("convert " + src + " " + dir.path("p.png") + " && exiftool -q " + tags + " -o " + png + " " +
                    dir.path("p.png")));
  ASSERT_TRUE(Shell("convert " + src + " -compress none " + dir.path("p.tif") + " && exiftool -q " + tags + " -o " +
                    tif + " " + dir.path("p.tif")));
  ASSERT_TRUE(Shell("cwebp -quiet -lossless " + src + " -o " + dir.path("p.webp") + " && webpmux -set exif " + exif +
                    " " + dir.path("p.webp") + " -o " + webp + " > /dev/null"));
  for (const std::string& path : {jpg, png, tif, webp}) {
    SCOPED_TRACE(path);
    imaging::PhotoTags t;
    ASSERT_EQ(imaging::PhotoTagsOfPath(path.c_str(), &t), 0);
    EXPECT_EQ(t.make, "Canon");
    EXPECT_EQ(t.model, "Canon EOS R5");
    EXPECT_EQ(t.lens, "RF24-105mm F4 L IS USM");
    EXPECT_EQ(t.exposureNum * 250, t.exposureDen);
    EXPECT_DOUBLE_EQ(t.fNumber, 5.6);
    EXPECT_EQ(t.iso, 200);
    EXPECT_DOUBLE_EQ(t.focalLength, 35);
    EXPECT_EQ(t.dateTaken, "2024:05:06 07:08:09");
    EXPECT_TRUE(t.hasGps);
    EXPECT_NEAR(t.latitude, 48.8584, 1e-6);
    EXPECT_NEAR(t.longitude, -2.2945, 1e-6);
    EXPECT_TRUE(t.hasAltitude);
    EXPECT_NEAR(t.altitude, 35.5, 1e-9);
    EXPECT_EQ(t.orientation, 6);
  }
  imaging::PhotoTags none;
  ASSERT_EQ(EncodeFile(MakeImage(8, 8, 24), 1, dir.path("plain.bmp")), 0);
  EXPECT_EQ(imaging::PhotoTagsOfPath(dir.path("plain.bmp").c_str(), &none), 0);
  EXPECT_TRUE(none.empty());
  EXPECT_LT(imaging::PhotoTagsOfPath(dir.path("missing.jpg").c_str(), &none), 0);
}

// Hostile structures: directories that point at each other or past the end, counts that overflow,
// zero denominators. Nothing is read out of bounds (the sanitizer build and the fuzzer watch), and the
// sound entries still come through.
TEST(PhotoTags, HostileExifBlocks) {
  const uint32_t kAfterIfd0OneEntry = 8 + 2 + 12 + 4, kAfterIfd0TwoEntries = 8 + 2 + 24 + 4;
  const Bytes make{'N', 'i', 'k', 'o', 'n', 0};
  struct Case {
    const char* what;
    Bytes block;
    bool parses;
    const char* make;
  } cases[] = {
      {"too short", Bytes{'I', 'I', 42}, false, ""},
      {"no byte order", Bytes{'X', 'X', 42, 0, 8, 0, 0, 0}, false, ""},
      {"Exif directory is IFD0", ExifBlock({{0x10F, 2, 6, kAfterIfd0TwoEntries}, {0x8769, 4, 1, 8}}, make), true,
       "Nikon"},
      {"GPS directory past the end", ExifBlock({{0x10F, 2, 6, kAfterIfd0TwoEntries}, {0x8825, 4, 1, 0xFFFFFFF0}}, make),
       true, "Nikon"},
      {"text past the end", ExifBlock({{0x10F, 2, 0xFFFFFFFF, kAfterIfd0OneEntry}}, make), true, ""},
      {"text offset wraps", ExifBlock({{0x10F, 2, 16, 0xFFFFFFFC}}), true, ""},
      {"rational with zero denominator",
       ExifBlock({{0x8769, 4, 1, kAfterIfd0OneEntry}},
                 Bytes{1, 0, 0x9A, 0x82, 5, 0, 1, 0, 0, 0, 42, 0, 0, 0, 0, 0, 0, 0}),
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    imaging::PhotoTags t;
    EXPECT_EQ(imaging::ParseExif(c.block.data(), c.block.size(), &t), c.parses);
    EXPECT_EQ(t.make, c.make);
    EXPECT_EQ(t.exposureDen, 0u);
  }
}

// What a load gave is what a save writes: upright pixels, and no orientation tag that would turn them
// again (none of our writers copies tags).
TEST(Orientation, SavesUprightWithoutTag) {
  TempDir dir;
  const std::string tagged = dir.path("t6.jpg");
  ASSERT_TRUE(Shell("exiftool -q -n -Orientation=6 -o " + tagged + " " + MakeJpeg(dir)));
  const Rgb upright = Decoded(tagged, true, true);
  ASSERT_EQ(upright.width, 48);
  const int fd = ::open(tagged.c_str(), O_RDONLY);
  const imaging::Handle h = imaging::LoadFromFile(fd, 0);
  ::close(fd);
  ASSERT_GT(h, 0);
  for (auto [format, name] : {std::pair{13, "out.jpg"}, {imaging::kFormatPng, "out.png"}, {0, "out.tif"}}) {
    SCOPED_TRACE(name);
    const std::string out = dir.path(name);
    const int ofd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(imaging::WriteToFile(h, ofd, format), 0);
    ::close(ofd);
    ASSERT_TRUE(Shell("test \"$(exiftool -s3 -n -Orientation " + out +
                      ")\" = '' -o "
                      "\"$(exiftool -s3 -n -Orientation " +
                      out + ")\" = 1"));
    const Rgb saved = Decoded(out, true, true);
    if (format == 13)
      EXPECT_GT(Psnr(saved, upright), 30);
    else
      EXPECT_EQ(MaxDiff(saved, upright), 0);
    EXPECT_EQ(MaxDiff(Decoded(out, false, true), Decoded(out, true, true)), 0);
  }
  imaging::CloseImage(h);
}

}  // namespace

namespace {

// A JPEG decoded without a fit has its rows corrected band by band on other threads as the decoder
// goes on: over many bands, on one thread or several, that gives exactly the picture the corrections
// of the whole decoded picture give.
TEST(Orientation, BandsGiveTheWholePictureCorrections) {
  TempDir dir;
  const std::string ppm = dir.path("tall.ppm"), icc = WriteProfile(dir.path("p3.icc"), true);
  ASSERT_TRUE(WritePpm(ppm, ToRgb(MakePhoto(203, 531, 4))));
  ASSERT_TRUE(Shell("convert " + ppm + " -profile " + icc + " -quality 90 " + dir.path("tall.jpg")));
  const imaging::Bytes profile = ReadBytes(icc);
  for (int threads : {1, 0})
    for (int o : {1, 2, 5, 6, 7}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << ", orientation " << o);
      imaging::SetOperationThreads(threads);
      const std::string tagged = dir.path("t.jpg");
      ASSERT_TRUE(Shell("exiftool -q -n -Orientation=" + std::to_string(o) + " -o " + tagged + " " +
                        dir.path("tall.jpg") + " && true"));
      imaging::Raster whole;
      {
        Corrections off(false, false);
        const int fd = ::open(tagged.c_str(), O_RDONLY);
        const imaging::Handle h = imaging::LoadFromFile(fd, 0);
        ::close(fd);
        ASSERT_GT(h, 0);
        ASSERT_EQ(imaging::RasterOf(h)->Clone(&whole), 0);
        imaging::CloseImage(h);
      }
      ASSERT_EQ(imaging::ConvertToSrgb(&whole, profile), 0);
      ASSERT_EQ(imaging::Orient(&whole, o), 0);
      const Rgb bands = Decoded(tagged, true, true);
      EXPECT_EQ(MaxDiff(bands, ToRgb(whole)), 0);
      std::remove(tagged.c_str());
    }
  imaging::SetOperationThreads(0);
}

}  // namespace
