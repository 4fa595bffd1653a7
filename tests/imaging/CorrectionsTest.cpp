// The load's corrections: orientation tags against exiftran and ImageMagick, embedded colour profiles
// against ImageMagick's -profile, damaged tag blocks, camera tags and saving upright.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Peer.h"
#include "imaging/Imaging.h"
#include "imaging/PhotoTags.h"
#include "imaging/codecs/pcodecs.h"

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
// pixels from the same profile (both through Little CMS, perceptual intent). tificc 2.14 is no peer
// here: it converts the same way whatever input profile it is given.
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
