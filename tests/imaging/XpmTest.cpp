// X Pixmap against netpbm (xpmtoppm, ppmtoxpm) and ImageMagick, plus a hand-made file with names.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "CodecCases.h"

using namespace testpeer;

namespace {

constexpr int kXpm = 35;
constexpr const char* kNetpbm = "xpmtoppm {in} > {out}";
constexpr const char* kMagick = "convert xpm:{in} -depth 8 ppm:{out}";

imaging::Handle LoadText(const std::string& text) { return imaging::LoadFromMemory(text.data(), text.size()); }

TEST(XpmWrite, NetpbmAndImageMagickReadWhatWeWrite) {
  for (int width : {1, 8, 77}) {
    SCOPED_TRACE(width);
    // 77 x 9 uses more colours than there are one-character codes: two characters per pixel.
    const imaging::Raster image = MakeImage(width, 9, 8, 6);
    EXPECT_TRUE(WeWritePeerReads(image, kXpm, kXpm, kNetpbm));
    EXPECT_TRUE(WeWritePeerReads(image, kXpm, kXpm, kMagick));
  }
}

TEST(XpmRead, PeerFlavours) {
  struct Flavour {
    const char* what;
    const char* write;
    int bits;
    const char* read;  // the writer's own decoding (xpmtoppm refuses ImageMagick's files)
  } flavours[] = {
      {"netpbm few colours", "pnmquant 30 {in} | ppmtoxpm -hexonly > {out}", 8, kNetpbm},
      {"netpbm many colours, two characters", "pnmquant 250 {in} | ppmtoxpm -hexonly > {out}", 8, kNetpbm},
      {"netpbm full colour", "ppmtoxpm -hexonly {in} > {out}", 24, kNetpbm},
      {"ImageMagick palette", "convert {in} -colors 40 xpm:{out}", 8, kMagick},
      {"ImageMagick from full colour (it reduces to 256)", "convert {in} xpm:{out}", 8, kMagick},
  };
  const Rgb source = ToRgb(MakeImage(45, 31, 24, 3));
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.what);
    int bits = 0;
    EXPECT_TRUE(PeerWritesWeRead(source, f.write, f.read, kXpm, &bits));
    EXPECT_EQ(bits, f.bits);
  }
}

// Every colour of the X11 table, written by ppmtoxpm with X11's own dictionary so that each one is a
// name ("firebrick1", "light slate grey"), read back pixel by pixel as the source.
TEST(XpmRead, EveryX11ColourNameFromNetpbm) {
  std::string table;
  for (const char* p : {"/usr/share/X11/rgb.txt", "/etc/X11/rgb.txt"})
    if (std::ifstream(p)) {
      table = p;
      break;
    }
  if (table.empty()) GTEST_SKIP() << "no X11 rgb.txt on this machine";
  std::set<std::tuple<int, int, int>> values;
  std::ifstream in(table);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    int r, g, b;
    if (line.empty() || line[0] == '!' || !(fields >> r >> g >> b)) continue;
    values.emplace(r, g, b);
  }
  ASSERT_GT(values.size(), 400u);
  Rgb source;
  source.width = 32;
  source.height = int((values.size() + 31) / 32);
  for (const auto& [r, g, b] : values) source.pixels.insert(source.pixels.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  source.pixels.resize(size_t(source.width) * source.height * 3, 0);  // black is a name too

  TempDir dir;
  ASSERT_TRUE(WritePpm(dir.path("src.ppm"), source));
  ASSERT_TRUE(Shell("ppmtoxpm -rgb=" + table + " " + dir.path("src.ppm") + " > " + dir.path("named.xpm")));
  const std::vector<uint8_t> bytes = ReadBytes(dir.path("named.xpm"));
  const std::string text(bytes.begin(), bytes.end());
  ASSERT_EQ(text.find(" c #"), std::string::npos) << "every colour should be written as a name";
  ASSERT_NE(text.find("firebrick1"), std::string::npos);
  Rgb ours;
  ASSERT_TRUE(DecodeFile(dir.path("named.xpm"), &ours));
  EXPECT_TRUE(SameRgb(ours, source));
}

// Three characters per pixel, comments, colour names with spaces, None, grey levels, 16-bit hex.
TEST(XpmRead, NamesAndKeys) {
  const std::string text =
      "/* XPM */\n"
      "static char * test_xpm[] = {\n"
      "/* width height colours chars */ \"5 2 5 3\",\n"
      "\"a.b\tc None s background\",\n"
      "\"x y m black c Light Grey\",\n"
      "\"zzz g white c gray50\",\n"
      "\"q,q c #FFFF00000000\",\n"
      "\"ppp m white\",\n"
      "/* pixels */\n"
      "\"a.bx yzzzq,qppp\",\n"
      "\"pppq,qzzzx ya.b\"};\n";
  const imaging::Handle h = LoadText(text);
  ASSERT_GT(h, 0);
  const Rgb rgb = ToRgb(*imaging::RasterOf(h));
  const std::vector<uint8_t> row0 = {255, 255, 255, 211, 211, 211, 127, 127, 127, 255, 0, 0, 255, 255, 255};
  EXPECT_EQ(std::vector<uint8_t>(rgb.pixels.begin(), rgb.pixels.begin() + 15), row0);
  EXPECT_EQ(rgb.pixels[15 + 3 * 0], 255);  // the mono-only colour: white
  EXPECT_EQ(rgb.pixels[15 + 3 * 4 + 1], 255);
  imaging::CloseImage(h);
  int format = -1;
  EXPECT_NE(imaging::IdentifyReader(imaging::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                                    &format),
            nullptr);
  EXPECT_EQ(format, kXpm);
}

// Name forms X11 accepts: any case, blanks anywhere, both spellings of grey; an unknown name is black.
TEST(XpmRead, ColourNameForms) {
  struct Case {
    const char* name;
    uint8_t r, g, b;
  } cases[] = {
      {"Firebrick1", 255, 48, 48},
      {"BROWN1", 255, 64, 64},
      {"light slate grey", 119, 136, 153},
      {"Light Slate Gray", 119, 136, 153},
      {"DarkSlateGrey3", 121, 205, 205},
      {"dark slate gray 3", 121, 205, 205},
      {"grey100", 255, 255, 255},
      {"gray 7", 18, 18, 18},
      {"navy blue", 0, 0, 128},
      {"rebecca purple", 102, 51, 153},
      {"no such colour", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        std::string("/* XPM */ static char *x[] = {\"2 1 2 1\", \"a c ") + c.name + "\", \"b c #FEDCBA\", \"ab\"};";
    const imaging::Handle h = LoadText(text);
    ASSERT_GT(h, 0);
    const Rgb rgb = ToRgb(*imaging::RasterOf(h));
    EXPECT_EQ(std::vector<uint8_t>(rgb.pixels.begin(), rgb.pixels.end()),
              (std::vector<uint8_t>{c.r, c.g, c.b, 0xFE, 0xDC, 0xBA}));
    imaging::CloseImage(h);
  }
}

TEST(XpmRead, DamagedFilesFailCleanly) {
  TempDir dir;
  ASSERT_EQ(EncodeFile(MakeImage(40, 30, 8), kXpm, dir.path("a.xpm")), 0);
  ExpectCutsFailCleanly(ReadBytes(dir.path("a.xpm")));
  const std::string bad[] = {
      "/* XPM */ static char *x[] = {\"4 4 0 1\"};",                  // no colours
      "/* XPM */ static char *x[] = {\"4 4 1 99\", \"a c #000\"};",   // absurd characters per pixel
      "/* XPM */ static char *x[] = {\"99999999 99999999 1 1\", \"a c #000\", \"a\"};",
      "/* XPM */ static char *x[] = {\"2 2 2 1\", \"a c #000\"};",    // colour lines missing
  };
  for (const std::string& b : bad) {
    SCOPED_TRACE(b);
    EXPECT_LT(LoadText(b), 0);
  }
}

}  // namespace
