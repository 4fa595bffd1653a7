// The netpbm family against netpbm's own tools: every form they write read as they read it, our files
// read back by them, damaged headers refused and cut plain files keeping their rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodecCases.h"
#include "LibCodecs.h"

using namespace testpeer;
using imaging::kFormatPam;
using imaging::kFormatPbm;
using imaging::kFormatPgm;
using imaging::kFormatPpm;

namespace {

// netpbm's own reading of the first picture of a file, at 8 bits ({in} to {out}).
constexpr const char* kNetpbmView = "pamtopnm {in} | pnmdepth 255 > {out}";

TEST(NetpbmRead, EveryFormNetpbmWritesReadsAsNetpbmReadsIt) {
  if (!Have("pamtopnm")) GTEST_SKIP() << "no netpbm";
  struct Form {
    const char* what;
    const char* write;  // {in}: a PPM of the test picture
    int format, bits;
    const char* view = kNetpbmView;
  } forms[] = {
      {"raw PPM", "ppmtoppm < {in} > {out}", kFormatPpm, 24},
      {"plain PPM", "pnmtoplainpnm {in} > {out}", kFormatPpm, 24},
      {"raw PGM", "ppmtopgm {in} > {out}", kFormatPgm, 8},
      {"plain PGM", "ppmtopgm {in} | pnmtoplainpnm > {out}", kFormatPgm, 8},
      {"raw PBM", "ppmtopgm {in} | pamditherbw | pamtopnm > {out}", kFormatPbm, 1},
      {"plain PBM", "ppmtopgm {in} | pamditherbw | pamtopnm -plain > {out}", kFormatPbm, 1},
      {"16-bit PPM", "pnmdepth 65535 {in} > {out}", kFormatPpm, 24},
      {"16-bit plain PPM", "pnmdepth 65535 {in} | pnmtoplainpnm > {out}", kFormatPpm, 24},
      {"16-bit PGM", "ppmtopgm {in} | pnmdepth 65535 > {out}", kFormatPgm, 8},
      {"maxval 100 PPM", "pnmdepth 100 {in} > {out}", kFormatPpm, 24},
      {"maxval 100 plain PGM", "ppmtopgm {in} | pnmdepth 100 | pnmtoplainpnm > {out}", kFormatPgm, 8},
      {"maxval 1 PGM", "ppmtopgm {in} | pnmdepth 1 > {out}", kFormatPgm, 8},
      {"pgmramp", "pgmramp -diag 45 31 > {out}", kFormatPgm, 8},
      {"ppmpat", "ppmpat -madras 45 31 > {out}", kFormatPpm, 24},
      {"pbmmake", "pbmmake -g 45 31 > {out}", kFormatPbm, 1},
      {"PAM RGB", "pamtopam < {in} > {out}", kFormatPam, 24},
      {"PAM 16-bit RGB", "pnmdepth 65535 {in} | pamtopam > {out}", kFormatPam, 24},
      {"PAM GRAYSCALE", "ppmtopgm {in} | pamtopam > {out}", kFormatPam, 8},
      {"PAM BLACKANDWHITE", "ppmtopgm {in} | pamditherbw | pamtopam > {out}", kFormatPam, 1},
      // Alpha composited onto white, as netpbm's PNG reader mixes it.
      {"PAM RGB_ALPHA", "ppmtopgm {in} > {out}.a && pamstack -tupletype=RGB_ALPHA {in} {out}.a > {out}", kFormatPam, 24,
       "pamtopng {in} | pngtopam -mix -background=white > {out}"},
      {"PAM 16-bit RGB_ALPHA",
       "ppmtopgm {in} | pnmdepth 65535 > {out}.a && pnmdepth 65535 {in} > {out}.c && "
       "pamstack -tupletype=RGB_ALPHA {out}.c {out}.a > {out}",
       kFormatPam, 24, "pamtopng {in} | pngtopam -mix -background=white | pnmdepth 255 > {out}"},
      {"PAM GRAYSCALE_ALPHA",
       "ppmtopgm {in} > {out}.g && pgmramp -lr 45 31 > {out}.a && "
       "pamstack -tupletype=GRAYSCALE_ALPHA {out}.g {out}.a > {out}",
       kFormatPam, 8, "pamtopng {in} | pngtopam -mix -background=white > {out}"},
      // Comments in the header and, in plain files, among the samples.
      {"comments", "pnmtoplainpnm {in} | sed -e '1a # one' -e '2a #two' -e '5a # among the samples' > {out}",
       kFormatPpm, 24},
      // A file of several pictures gives its first.
      {"two pictures", "{ cat {in}; pbmmake -b 3 2; } > {out}", kFormatPpm, 24},
  };
  const Rgb source = ToRgb(MakePhoto(45, 31, 5));
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    int bits = 0;
    EXPECT_TRUE(PeerWritesWeRead(source, f.write, f.view, f.format, &bits));
    EXPECT_EQ(bits, f.bits);
  }
}

// Our writers' files are what netpbm reads, and what we read back: PBM for both palette orders and a
// coloured pair (the darker colour black), every width against the byte padding.
TEST(NetpbmWrite, NetpbmReadsWhatWeWrite) {
  if (!Have("pamtopnm")) GTEST_SKIP() << "no netpbm";
  for (int width : {1, 7, 8, 9, 33}) {
    SCOPED_TRACE(width);
    imaging::Raster bw = MakeImage(width, 13, 1, 4);
    bw.setColor(0, 0, 0, 0), bw.setColor(1, 255, 255, 255);
    EXPECT_TRUE(WeWritePeerReads(bw, kFormatPbm, kFormatPbm, kNetpbmView));
    bw.setColor(0, 255, 255, 255), bw.setColor(1, 0, 0, 0);
    EXPECT_TRUE(WeWritePeerReads(bw, kFormatPbm, kFormatPbm, kNetpbmView));
    imaging::Raster grey = MakeImage(width, 13, 8, 4);
    grey.setGreyPalette();
    EXPECT_TRUE(WeWritePeerReads(grey, kFormatPgm, kFormatPgm, kNetpbmView));
    const imaging::Raster photo = MakePhoto(width, 13, 4);
    EXPECT_TRUE(WeWritePeerReads(photo, kFormatPpm, kFormatPpm, kNetpbmView));
    EXPECT_TRUE(WeWritePeerReads(photo, kFormatPam, kFormatPam, kNetpbmView));
  }
  TempDir dir;
  // pamfile names what we wrote.
  struct Kind {
    int format, bits;
    const char* pamfile;
  } kinds[] = {{kFormatPbm, 1, "PBM raw, 9 by 4"},
               {kFormatPgm, 8, "PGM raw, 9 by 4  maxval 255"},
               {kFormatPpm, 24, "PPM raw, 9 by 4  maxval 255"},
               {kFormatPam, 24, "PAM, 9 by 4 by 3 maxval 255"}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.pamfile);
    const std::string file = dir.path("k.pnm"), info = dir.path("k.txt");
    ASSERT_EQ(EncodeFile(MakeImage(9, 4, k.bits, 2), k.format, file), 0);
    ASSERT_TRUE(Shell("pamfile " + file + " > " + info));
    const std::vector<uint8_t> text = ReadBytes(info);
    EXPECT_NE(std::string(text.begin(), text.end()).find(k.pamfile), std::string::npos);
  }

  // A two-colour picture that is not black and white: its darker colour is black.
  imaging::Raster two = MakeImage(21, 5, 1, 2);
  two.setColor(0, 20, 0, 120), two.setColor(1, 200, 220, 40);
  const std::string pbm = dir.path("two.pbm");
  ASSERT_EQ(EncodeFile(two, kFormatPbm, pbm), 0);
  Rgb ours, want = ToRgb(two);
  ASSERT_TRUE(DecodeFile(pbm, &ours));
  for (size_t i = 0; i < want.pixels.size(); i += 3) std::fill_n(&want.pixels[i], 3, want.pixels[i] == 20 ? 0 : 255);
  EXPECT_TRUE(SameRgb(ours, want));

  // A colour palette goes to PGM by each entry's luminance, as ppmtopgm makes it (its coefficients round
  // a level differently here and there).
  const imaging::Raster colours = MakeImage(37, 11, 8, 6);
  const std::string pgm = dir.path("c.pgm"), ppm = dir.path("c.ppm"), peer = dir.path("peer.pgm");
  ASSERT_EQ(EncodeFile(colours, kFormatPgm, pgm), 0);
  ASSERT_TRUE(WritePpm(ppm, ToRgb(colours)));
  ASSERT_TRUE(Shell("ppmtopgm " + ppm + " > " + peer));
  Rgb peerGrey;
  ASSERT_TRUE(DecodeFile(pgm, &ours));
  ASSERT_TRUE(ReadPnm(peer, &peerGrey));
  EXPECT_TRUE(Near(ours, peerGrey, 1));
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Headers that do not describe a picture we can read, refused before anything is allocated for them.
TEST(NetpbmRead, DamagedHeadersAreRefused) {
  using imaging::kErrCorrupt;
  using imaging::kErrFormat;
  const std::string pam = "P7\nWIDTH 2\nHEIGHT 1\n";
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  } cases[] = {
      {"width 0", "P5 0 5 255\n" + std::string(10, 'x'), kErrCorrupt},
      {"height past the limit", "P5 1 16777217 255\n" + std::string(10, 'x'), kErrCorrupt},
      {"maxval 0", "P5 2 1 0\nxx", kErrCorrupt},
      {"maxval 65536", "P5 2 1 65536\nxxxx", kErrCorrupt},
      {"no blank after the maxval", "P5 1 1 255", kErrCorrupt},
      {"letters for a size", "P6 a b 255\nxxx", kErrCorrupt},
      {"raw picture larger than the file", "P6 100000 100000 255\n" + std::string(1000, 'x'), kErrCorrupt},
      {"raw file one byte short", "P6 2 2 255\n" + std::string(11, 'x'), kErrCorrupt},
      {"16-bit raw file short", "P5 2 2 1000\n" + std::string(7, 'x'), kErrCorrupt},
      {"plain samples that cannot fit", "P3 1000 1000 255\n1 2 3\n", kErrCorrupt},
      {"plain bitmap that cannot fit", "P1 10 10\n0101010101\n", kErrCorrupt},
      {"PAM without ENDHDR", pam + "DEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\n", kErrCorrupt},
      {"PAM without MAXVAL", pam + "DEPTH 3\nTUPLTYPE RGB\nENDHDR\n" + std::string(6, 'x'), kErrCorrupt},
      {"PAM depth against its type", pam + "DEPTH 4\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + std::string(8, 'x'),
       kErrCorrupt},
      {"PAM depth 0", pam + "DEPTH 0\nMAXVAL 255\nENDHDR\n" + std::string(8, 'x'), kErrCorrupt},
      {"PAM black and white of maxval 255",
       pam + "DEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\nENDHDR\n" + std::string(2, 'x'), kErrCorrupt},
      {"PAM unknown line", pam + "DEPTH 1\nMAXVAL 255\nCOLOUR 3\nENDHDR\n" + std::string(2, 'x'), kErrCorrupt},
      {"PAM of another type", pam + "DEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n" + std::string(8, 'x'), kErrFormat},
      {"XV thumbnail", "P7 332\n#XVVERSION:Version 2.28\n#END_OF_COMMENTS\n1 1 255\nx", kErrFormat},
      {"P8", "P8\n1 1 255\nx", kErrFormat},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadBytes(Text(c.bytes)), c.status);
    // The header alone is refused too.
    const std::string file = dir.path("bad");
    WriteBytes(file, Text(c.bytes));
    int w = 0, h = 0;
    EXPECT_LT(imaging::SizeOfPath(file.c_str(), &w, &h), 0);
  }
}

// The pixels of hand-made files: maxval scaling with rounding, samples over the maxval, alpha, PAM's
// black and white (0 black), comments right after the maxval.
TEST(NetpbmRead, SamplesScaledAndComposited) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<uint8_t> rgb;  // the first row, red, green, blue
  } cases[] = {
      {"maxval 3, one over",
       "P2 5 1 3\n0 1 2 3 9\n",
       {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255, 255, 255, 255}},
      {"maxval 1000 raw",
       std::string("P5 2 1 1000\n") + char(0x01) + char(0xF4) + char(0x00) + char(0x02),
       {128, 128, 128, 1, 1, 1}},  // 500 and 2 of 1000
      {"comment after the maxval", "P3 1 1 255#note\n1 2 3", {1, 2, 3}},
      {"plain bitmap without blanks", "P1 3 1\n101", {0, 0, 0, 255, 255, 255, 0, 0, 0}},
      {"PAM black and white",
       "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n" + std::string("\x00\x01", 2),
       {0, 0, 0, 255, 255, 255}},
      {"PAM black and white with alpha",
       "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n" +
           std::string("\x00\x01\x00\x00\x01\x01", 6),
       {0, 0, 0, 255, 255, 255, 255, 255, 255}},
      {"PAM RGB with alpha",
       "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\n# a comment\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
           std::string("\xC8\x64\x00\x80\x0A\x14\x1E\xFF", 8),
       {227, 177, 127, 10, 20, 30}},  // 200, 100, 0 half covered: c/2 + 127.5, rounded
      {"PAM without a type", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n\x01\x02\x03", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const imaging::Handle h = LoadBytes(Text(c.bytes));
    ASSERT_GT(h, 0);
    EXPECT_EQ(imaging::LoadStatusOf(h), imaging::kOk);
    const Rgb got = ToRgb(*imaging::RasterOf(h));
    EXPECT_EQ(std::vector<uint8_t>(got.pixels.begin(), got.pixels.begin() + std::ptrdiff_t(c.rgb.size())), c.rgb);
    imaging::CloseImage(h);
  }
}

// A plain file that ends early, or holds something other than samples, keeps its complete rows (the
// rest empty) and says so; one without a complete first row is corrupt.
TEST(NetpbmRead, CutOrDamagedPlainFileKeepsItsRows) {
  const std::string head = "P2\n3 4\n65535\n";
  const std::string rows[] = {"65535 0 65535\n", "0 65535 0\n", "65535 65535 65535\n", "0 0 0\n"};
  const std::string whole = head + rows[0] + rows[1] + rows[2] + rows[3];
  struct Case {
    const char* what;
    std::string bytes;
    int rowsKept;  // -1: refused
  } cases[] = {
      {"whole", whole, 4},
      {"cut in the third row", head + rows[0] + rows[1] + "65535 6", 2},
      {"cut after the second row", head + rows[0] + rows[1] + "   ", 2},
      {"a letter in the fourth row", head + rows[0] + rows[1] + rows[2] + "0 x 0\n", 3},
      {"a sign in the second row", head + rows[0] + "0 -65535 0\n" + rows[2] + rows[3], 1},
      {"cut in the first row", head + "65535 0            ", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const imaging::Handle h = LoadBytes(Text(c.bytes));
    if (c.rowsKept < 0) {
      EXPECT_EQ(h, imaging::kErrCorrupt);
      continue;
    }
    ASSERT_GT(h, 0);
    EXPECT_EQ(imaging::LoadStatusOf(h), c.rowsKept == 4 ? imaging::kOk : imaging::kPartial);
    const imaging::Raster& r = *imaging::RasterOf(h);
    const uint8_t want[4][3] = {{255, 0, 255}, {0, 255, 0}, {255, 255, 255}, {0, 0, 0}};
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(r.row(y)[x], y < c.rowsKept ? want[y][x] : 0) << x << "," << y;
    imaging::CloseImage(h);
  }
  // Cuts of netpbm's own files end cleanly, raw ones refused for the rows they cannot hold.
  for (int format : {kFormatPbm, kFormatPgm, kFormatPpm, kFormatPam}) {
    SCOPED_TRACE(format);
    TempDir dir;
    const std::string file = dir.path("f");
    ASSERT_EQ(EncodeFile(MakeImage(40, 30, format == kFormatPbm ? 1 : format == kFormatPgm ? 8 : 24), format, file), 0);
    EXPECT_EQ(ExpectCutsFailCleanly(ReadBytes(file)), 0);
  }
}

}  // namespace
