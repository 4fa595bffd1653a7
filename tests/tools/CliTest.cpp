// tessaran-cli end to end: a photograph into every Save As format and back, read by ImageMagick; info
// output; the program's messages and exit codes on failure.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "image/VorDIB.h"
#include "image/VorDIBXIO.h"
#include "imaging/Imaging.h"
#include "platform/Memory.h"
#include "res/Filters.h"

namespace {

// Whether the library has a writer for the format (probed at the deepest depth the mask allows).
bool LibraryWrites(int format, uint32_t mask) {
  const int bits = mask & 0x1000 ? 24 : mask & 0x100 ? 8 : mask & 0x10 ? 4 : 1;
  imaging::Raster r;
  if (imaging::Raster::Create(8, 8, bits, &r) < 0) return false;
  const int h = imaging::AdoptRaster(std::move(r));
  std::vector<uint8_t> out;
  const int s = imaging::EncodeToBuffer(h, format, &out);
  imaging::CloseImage(h);
  return s != imaging::kErrFormat;
}

class CliTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/tessaran-cli-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf " + Quote(dir_)).c_str()); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A photograph-like picture: smooth colour fields, a few soft shapes and fine noise.
  std::string WritePhoto(int width, int height) {
    const DWORD stride = DIBRowBytes(LONG(width), 24);
    auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, 40 + size_t(stride) * size_t(height))));
    *p = BITMAPINFOHEADER{40, width, height, 1, 24, BI_RGB, stride * DWORD(height), 0, 0, 0, 0};
    BYTE* px = DIBBits(p);
    unsigned seed = 7;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        seed = seed * 1103515245u + 12345u;
        const int noise = int(seed >> 16) % 9 - 4;
        const int dx = x - width / 3, dy = y - height / 2;
        const bool disc = dx * dx + dy * dy < (height / 4) * (height / 4);
        int r = 40 + x * 180 / width + noise, g = 60 + y * 150 / height + noise, b = disc ? 220 + noise : 90 + noise;
        if (disc) r /= 2;
        BYTE* q = px + size_t(height - 1 - y) * stride + size_t(x) * 3;
        q[0] = BYTE(std::clamp(b, 0, 255)), q[1] = BYTE(std::clamp(g, 0, 255)), q[2] = BYTE(std::clamp(r, 0, 255));
      }
    VorDIBXIO image;
    image.Attach(p, TRUE);
    const std::string path = Path("photo.bmp");
    EXPECT_TRUE(image.WriteFile(path));
    return path;
  }

  std::string dir_;
};

TEST_F(CliTest, PhotographIntoEverySaveAsFormatAndBack) {
  ASSERT_EQ(Shell("command -v identify"), 0) << "ImageMagick's identify is needed";
  const std::string photo = WritePhoto(160, 120);
  int row = 0;
  for (const res::SaveAsRow& r : res::SaveAsRows()) {
    ++row;
    const std::string ext = std::string(r.pattern).substr(2);
    SCOPED_TRACE(testing::Message() << "row " << row << " " << r.text);
    const std::string out = Path("row" + std::to_string(row) + "." + ext);
    std::string log;
    const int rc = Shell(kCli + " convert " + Quote(photo) + " " + Quote(out) + " --format " + std::to_string(r.format), &log);
    if (!LibraryWrites(r.format, r.depthMask)) {
      // A format without a writer fails with the program's own message, and writes nothing.
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(log, "Failed to save image '" + out + "'.\nFormat not allowed.\n");
      EXPECT_NE(access(out.c_str(), F_OK), 0);
      continue;
    }
    ASSERT_EQ(rc, 0) << log;
    const bool icon = r.format == 25;
    const std::string size = icon ? "32 32" : "160 120";
    if (r.format == 27) {
      // No peer reads clipboard files: our own reader must.
      EXPECT_EQ(Shell(kCli + " info " + Quote(out), &log), 0) << log;
      EXPECT_NE(log.find(icon ? "32x32" : "160x120"), std::string::npos) << log;
    } else {
      // Our metafiles measure their frame in 1/96 inch.
      const std::string density = r.format == 6 ? "-density 96 " : "";
      // ImageMagick 6 reads no JPEG XL: libjxl's own jxlinfo tells its size.
      const std::string sizeCommand =
          r.format == imaging::kFormatJxl
              ? "jxlinfo " + Quote(out) + " | sed -n 's/.*image, \\([0-9]*\\)x\\([0-9]*\\),.*/\\1 \\2/p'"
              : "identify " + density + "-format '%w %h\\n' " + Quote(out + "[0]");
      EXPECT_EQ(Shell(sizeCommand, &log), 0) << log;
      EXPECT_EQ(log.substr(0, log.find('\n')), size) << log;
    }
    const std::string back = Path("back" + std::to_string(row) + ".bmp");
    ASSERT_EQ(Shell(kCli + " convert " + Quote(out) + " " + Quote(back) + " --format 1", &log), 0) << log;
    EXPECT_EQ(Shell("identify -format '%w %h' " + Quote(back), &log), 0) << log;
    EXPECT_EQ(log, size);
  }
}

TEST_F(CliTest, InfoPrintsPathFormatSizeAndBits) {
  const std::string photo = WritePhoto(40, 30);
  const std::string gif = Path("a.gif");
  ASSERT_EQ(Shell(kCli + " convert " + Quote(photo) + " " + Quote(gif) + " --op 0"), 0);
  std::string log;
  EXPECT_EQ(Shell(kCli + " info " + Quote(photo) + " " + Quote(gif), &log), 0);
  EXPECT_EQ(log, photo + ": 1 BMP Uncompressed 40x30 24\n" + gif + ": 4 CompuServe GIF 30x40 8\n");

  const std::string missing = Path("missing.bmp");
  EXPECT_EQ(Shell(kCli + " info " + Quote(photo) + " " + Quote(missing), &log), 1);
  EXPECT_NE(log.find("Failed to load image '" + missing + "'.\n"), std::string::npos) << log;
}

// convert turns a photograph by its orientation tag and converts its profile unless told to keep them;
// info gives the size it shows at.
TEST_F(CliTest, ConvertCorrectsUnlessToldToKeep) {
  const std::string photo = WritePhoto(40, 30), tagged = Path("tagged.jpg");
  ASSERT_EQ(Shell(kCli + " convert " + Quote(photo) + " " + Path("plain.jpg") + " --format 13"), 0);
  ASSERT_EQ(Shell("exiftool -q -n -Orientation=8 -o " + Quote(tagged) + " " + Path("plain.jpg")), 0);
  std::string log;
  EXPECT_EQ(Shell(kCli + " info " + Quote(tagged), &log), 0);
  EXPECT_EQ(log, tagged + ": 13 Jpeg 30x40 24\n");
  struct Case {
    const char* options;
    const char* size;
  } cases[] = {{"", "30x40"},
               {" --keep-orientation", "40x30"},
               {" --keep-profile", "30x40"},
               {" --keep-orientation --keep-profile", "40x30"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string out = Path("out.bmp");
    ASSERT_EQ(Shell(kCli + " convert " + Quote(tagged) + " " + Quote(out) + c.options), 0);
    EXPECT_EQ(Shell(kCli + " info " + Quote(out), &log), 0);
    EXPECT_EQ(log, out + ": 1 BMP Uncompressed " + c.size + " 24\n");
  }
}

TEST_F(CliTest, DevicesAndFifosAreRefusedAtOnce) {
  const std::string fifo = Path("pipe.bmp");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = Path("out.bmp");
  // `timeout` ends a command that blocks on the FIFO or reads the device without end (exit 124).
  for (const std::string& in : {std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(in);
    const std::string refused = "'" + in + "' is not a file.\n";
    std::string log;
    EXPECT_EQ(Shell("timeout 10 " + kCli + " info " + Quote(in), &log), 1);
    EXPECT_EQ(log, refused);
    for (const std::string& options :
         {std::string("--format 1"), std::string("--format 1 --op 0"), std::string("--format 1 --decode-size 10x10")}) {
      EXPECT_EQ(Shell("timeout 10 " + kCli + " convert " + Quote(in) + " " + Quote(out) + " " + options, &log), 1);
      EXPECT_EQ(log, refused) << options;
    }
    EXPECT_EQ(Shell("timeout 10 " + kCli + " thumbnail " + Quote(in) + " " + Quote(out), &log), 1);
    EXPECT_EQ(log, refused);
  }
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}

TEST_F(CliTest, ACutFileIsWrittenWithWhatItHeldAndExitsOne) {
  const std::string photo = WritePhoto(200, 150), jpg = Path("photo.jpg");
  std::string log;
  ASSERT_EQ(Shell(kCli + " convert " + Quote(photo) + " " + Quote(jpg), &log), 0) << log;
  std::ifstream in(jpg, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = Path("cut.jpg");
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  const std::string said = "The file '" + cut + "' ends early; the rest of the picture is empty.\n";
  for (const std::string& options : {std::string(), std::string("--decode-size 100x100")}) {
    SCOPED_TRACE(options);
    const std::string out = Path("out.bmp");
    std::remove(out.c_str());
    EXPECT_EQ(Shell(kCli + " convert " + Quote(cut) + " " + Quote(out) + " " + options, &log), 1);
    EXPECT_EQ(log, said);
    VorDIBXIO written;
    ASSERT_TRUE(written.ReadFile(out));
    EXPECT_EQ(written.Width(), options.empty() ? 200 : 100);
  }
  // A streamed conversion between raw formats says the same: a cut byte-encoded Sun raster.
  const std::string ras = Path("photo.ras"), cutRas = Path("cut.ras");
  ASSERT_EQ(Shell("(bmptopnm " + Quote(photo) + " | pnmquant 200 | pnmtorast -rle > " + Quote(ras) + ")", &log), 0);
  std::ifstream rin(ras, std::ios::binary);
  std::string rbytes((std::istreambuf_iterator<char>(rin)), std::istreambuf_iterator<char>());
  std::ofstream(cutRas, std::ios::binary) << rbytes.substr(0, rbytes.size() / 2);
  EXPECT_EQ(Shell(kCli + " convert " + Quote(ras) + " " + Quote(Path("whole.bmp")), &log), 0) << log;
  EXPECT_EQ(Shell(kCli + " convert " + Quote(cutRas) + " " + Quote(Path("ras.bmp")), &log), 1);
  EXPECT_EQ(log, "The file '" + cutRas + "' ends early; the rest of the picture is empty.\n");
}

TEST_F(CliTest, ConvertOptionsAndTheirErrors) {
  const std::string photo = WritePhoto(64, 48);
  const std::string palette = Path("p.pal");
  struct Case {
    std::string args;
    int rc;
    std::string output;  // the whole output for failures, the info line's tail for successes
  } cases[] = {
      {"--type tga --size 20x10", 0, ": 3 Targa 20x10 24"},
      {"--type ico", 0, ": 25 Icon 32x32 4"},
      {"--type xbm --op 15", 0, ": 20 X Bitmap 64x48 1"},
      {"--format 1 --op 16 --op 18 --style 0", 0, ": 1 BMP Uncompressed 64x48 8"},
      {"--format 1 --size 30x20 --op 5 --op 2", 0, ": 1 BMP Uncompressed 20x30 24"},
      {"--format 1 --op 18", 1,
       "Failed to process image '" + photo + "'.\nOperation will not work on this color depth.\n"},
      {"--format 1 --palette " + Quote(palette), 1,
       "Failed to read palette file '" + palette + "'.\nFile not found.\n"},
      {"--format 1 --palette " + Quote(photo), 1, "Failed to read palette file '" + photo + "'.\nFile is corrupt.\n"},
      {"--format 1 --palette /dev/null", 1, "Failed to read palette file '/dev/null'.\n'/dev/null' is not a file.\n"},
      {"--format 1 --size 65535x65535", 1,
       "Failed to process image '" + photo + "'.\nThe size 65535x65535 has more pixels than the limit of 268435456.\n"},
      {"--format 1 --size 16384x16385", 1,
       "Failed to process image '" + photo + "'.\nThe size 16384x16385 has more pixels than the limit of 268435456.\n"},
      {"--format 14", 1, "Failed to save image 'OUT'.\nFormat not allowed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string out = Path("out.bin");
    ::unlink(out.c_str());
    std::string log;
    EXPECT_EQ(Shell(kCli + " convert " + Quote(photo) + " " + Quote(out) + " " + c.args, &log), c.rc) << log;
    if (c.rc == 0) {
      ASSERT_EQ(Shell(kCli + " info " + Quote(out), &log), 0) << log;
      EXPECT_EQ(log, out + c.output + "\n");
    } else {
      std::string want = c.output;
      if (const size_t at = want.find("'OUT'"); at != std::string::npos) want.replace(at, 5, "'" + out + "'");
      EXPECT_EQ(log, want);
    }
  }
}

TEST_F(CliTest, DiffuseTurnsOnErrorDiffusionForOneCommand) {
  // Each reduction with --diffuse writes other pixels than without; ImageMagick, when present,
  // shows the diffused GIF nearer the source once both are blurred.
  const std::string photo = WritePhoto(160, 120);
  for (const std::string& args :
       {std::string("--op 12"), std::string("--op 15"), std::string("--op 16"), std::string("--type gif")}) {
    SCOPED_TRACE(args);
    const std::string ext = args == "--type gif" ? ".gif" : ".bmp";
    const std::string plain = Path("plain" + ext), diffused = Path("diffused" + ext);
    std::string log;
    ASSERT_EQ(Shell(kCli + " convert " + args + " " + Quote(photo) + " " + Quote(plain), &log), 0) << log;
    ASSERT_EQ(Shell(kCli + " convert --diffuse " + args + " " + Quote(photo) + " " + Quote(diffused), &log), 0) << log;
    ASSERT_EQ(Shell(kCli + " info " + Quote(diffused), &log), 0) << log;
    EXPECT_NE(log.find(args == "--op 12" ? " 4\n" : " 8\n"), std::string::npos) << log;
    EXPECT_NE(Shell("cmp -s " + Quote(plain) + " " + Quote(diffused)), 0) << "the same file with --diffuse";
    if (ext != ".gif" || Shell("command -v compare >/dev/null") != 0) continue;
    auto blurredPsnr = [&](const std::string& file) {
      std::string out;
      Shell("convert " + Quote(photo) + " -blur 0x1.5 " + Quote(Path("a.ppm")) + " && convert " + Quote(file) +
                " -type TrueColor -blur 0x1.5 " + Quote(Path("b.ppm")) + " && compare -metric PSNR " +
                Quote(Path("a.ppm")) + " " + Quote(Path("b.ppm")) + " null: 2>&1",
            &out);
      return std::atof(out.c_str());
    };
    const double without = blurredPsnr(plain), with = blurredPsnr(diffused);
    EXPECT_GT(with, without + 1.0) << without << " dB without --diffuse, " << with << " with";
  }
}

TEST_F(CliTest, ConvertSavesSafelyAndRefusesWhatItMustNotReplace) {
  const std::string photo = WritePhoto(16, 12);
  std::string log;
  // A plain conversion goes band by band; one with an operation loads and saves. Both save alike.
  for (const std::string args : {"--format 1", "--format 1 --op 2"}) {
    SCOPED_TRACE(args);
    auto convert = [&](const std::string& out) {
      return Shell(kCli + " convert " + Quote(photo) + " " + Quote(out) + " " + args, &log);
    };
    std::system(("rm -rf " + Quote(Path("t")) + " && mkdir " + Quote(Path("t"))).c_str());
    const std::string readonly = Path("t/readonly.bmp"), kept = Path("t/kept.bmp"), real = Path("t/real.bmp");
    std::ofstream(readonly) << "old";
    ASSERT_EQ(::chmod(readonly.c_str(), 0444), 0);
    EXPECT_EQ(convert(readonly), 1);
    EXPECT_EQ(log, "Failed to save image '" + readonly + "'.\nAccess to '" + readonly +
                       "' was denied: the file is read-only or its folder may not be written.\n");
    EXPECT_EQ(Shell("cat " + Quote(readonly), &log), 0);
    EXPECT_EQ(log, "old");

    std::string device = "/dev/full";
    if (geteuid() == 0) {  // root could replace the real one
      device = Path("t/full");
      ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    }
    EXPECT_EQ(convert(device), 1);
    EXPECT_EQ(log, "Failed to save image '" + device + "'.\n'" + device +
                       "' is not a regular file (a device, a pipe or a socket) and is not replaced.\n");
    struct stat st {};
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    std::ofstream(kept) << "old";
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    EXPECT_EQ(convert(kept), 0) << log;
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    std::ofstream(real) << "old";
    ASSERT_EQ(::symlink("real.bmp", Path("t/link.bmp").c_str()), 0);
    EXPECT_EQ(convert(Path("t/link.bmp")), 0) << log;
    ASSERT_EQ(::lstat(Path("t/link.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(Shell(kCli + " info " + Quote(real), &log), 0) << log;

    const std::string longest = Path("t/" + std::string(251, 'l') + ".bmp");
    EXPECT_EQ(convert(longest), 0) << log;
    ASSERT_EQ(Shell(kCli + " info " + Quote(longest), &log), 0) << log;
    EXPECT_EQ(log, longest + ": 1 BMP Uncompressed " + (args.size() > 10 ? "12x16" : "16x12") + " 24\n");
  }
}

// By the extension of OUT (or --type), the first Save As row of it that stores the picture's depth;
// a save that takes colors or size away says so on stderr.
TEST_F(CliTest, ExtensionChoosesTheRowThatKeepsThePicture) {
  const std::string photo = WritePhoto(64, 48);
  const std::string jpg = Path("photo.jpg");
  std::string log;
  ASSERT_EQ(Shell(kCli + " convert " + Quote(photo) + " " + Quote(jpg), &log), 0) << log;
  const std::string plain = Path("plain.bmp");
  ASSERT_EQ(Shell(kCli + " convert " + Quote(jpg) + " " + Quote(plain) + " --format 1", &log), 0) << log;
  struct Case {
    const char* out;
    const char* args;
    const char* info;   // the info line's tail
    const char* notes;  // stderr
  } cases[] = {
      {"x.bmp", "", ": 1 BMP Uncompressed 64x48 24", ""},
      {"x.tif", "", ": 0 TIFF Uncompressed 64x48 24", ""},
      {"x.TIFF", "", ": 0 TIFF Uncompressed 64x48 24", ""},
      {"x.jpeg", "", ": 13 Jpeg 64x48 24", ""},
      {"x.jpe", "", ": 13 Jpeg 64x48 24", ""},
      {"x.out", "--type bmp", ": 1 BMP Uncompressed 64x48 24", ""},
      {"y.bmp", "--op 16", ": 12 BMP Compressed 64x48 8", ""},  // 256 colours: the compressed row stores them
      {"x.gif", "", ": 4 CompuServe GIF 64x48 8", "tessaran-cli: Saved as CompuServe GIF with fewer colors: 256.\n"},
      {"x.ico", "", ": 25 Icon 32x32 4",
       "tessaran-cli: Saved as Icon with fewer colors: 16.\ntessaran-cli: Saved as Icon resized to 32 x 32.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string out = Path(c.out);
    EXPECT_EQ(Shell(kCli + " convert " + Quote(jpg) + " " + Quote(out) + " " + c.args, &log), 0) << log;
    EXPECT_EQ(log, c.notes);
    ASSERT_EQ(Shell(kCli + " info " + Quote(out), &log), 0) << log;
    EXPECT_EQ(log, out + c.info + "\n");
  }
  // The BMP is the plain decode, byte for byte.
  EXPECT_EQ(Shell("cmp " + Quote(plain) + " " + Quote(Path("x.bmp")), &log), 0) << log;
}

TEST_F(CliTest, UsageErrorsExitTwoAndHelpExitsZero) {
  std::string log;
  EXPECT_EQ(Shell(kCli + " --help", &log), 0);
  EXPECT_NE(log.find("convert IN OUT"), std::string::npos);
  EXPECT_EQ(Shell(kCli + " --version", &log), 0);
  EXPECT_EQ(log, "tessaran-cli 1.0.13\n");
  // One line that says what was wrong and the hint, never the whole usage.
  for (const char* args :
       {"", "bogus", "convert a.bmp", "convert a.bmp b.bmp --op", "convert a.bmp b.xyz", "convert a.bmp b.bmp --op 5",
        "convert a.bmp b.bmp --style 2", "convert a b --size 3", "convert a.bmp b.bmp --op 23",
        "convert a.bmp b.bmp --op 99", "convert a.bmp b.bmp --op -1", "album", "info"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Shell(kCli + " " + args, &log), 2) << log;
    ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_EQ(log.rfind("tessaran-cli: ", 0), 0u) << log;
    EXPECT_NE(log.find("\nTry 'tessaran-cli --help'.\n"), std::string::npos) << log;
  }
  EXPECT_EQ(Shell(kCli + " convert a.bmp b.bmp --op 99", &log), 2);
  EXPECT_EQ(log, "tessaran-cli: --op is 0 to 22\nTry 'tessaran-cli --help'.\n");
}

}  // namespace
