// VorDIBXIO: reading through the library, the safe save, the compact form, the tables and the display bitmap.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "DibFixtures.h"
#include "image/VorDIBXIO.h"
#include "imaging/Imaging.h"
#include "platform/Archive.h"
#include "platform/Display.h"
#include "res/StringTable.h"

namespace {

// Saves and loads images through VorDIBXIO, by file name, through archives in memory and as
// display bitmaps, and checks the pixels, the detected format, the error code and what is left on
// disk. Dir gives a test its own temporary folder and lists it, Slurp reads a file whole for byte
// comparison, and Gradient fills a 24 bit image with a known pattern. Archive tests must close the
// storing archive before they rewind the memory file, and must read values in the order they were
// written. The display test switches a shared CDisplay instance and sets it to 24 bits again at
// the end.
class Dir {
 public:
  Dir() {
    char t[] = "/tmp/tessaran-xio-XXXXXX";
    path_ = mkdtemp(t);
  }
  ~Dir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Names in the folder, for spotting left-over temporary files.
  std::vector<std::string> Names() const {
    // The iterator leaves out the dot entries and gives no fixed order, so comparing the whole
    // list is reliable only when one name is expected.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename());
    return out;
  }

 private:
  std::string path_;
};

std::vector<char> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector. The extra parentheses keep the line from
  // being parsed as a function declaration.
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Gradient(VorDIBXIO& dib, int w, int h) {
  dib.Attach(MakeDib(w, h, 24), TRUE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Blue is x, green y and red their exclusive or, each cut to a byte, so the pattern repeats
      // after 256 pixels.
      BYTE* p = dib.GetPixelAddress(x, y);
      p[0] = BYTE(x), p[1] = BYTE(y), p[2] = BYTE(x ^ y);
    }
}

class VorDIBXIOTest : public ::testing::Test {
 protected:
  void SetUp() override { res::InitResources(); }
};

TEST_F(VorDIBXIOTest, NamesAndErrorTexts) {
  EXPECT_EQ(VorDIBXIO::FormatName(42), "IMNET");
  EXPECT_EQ(VorDIBXIO::FormatName(13), "Jpeg");
  EXPECT_EQ(VorDIBXIO::FormatName(43), "PNG");
  EXPECT_EQ(VorDIBXIO::FormatName(45), "HEIF");
  EXPECT_EQ(VorDIBXIO::FormatName(imaging::kFormatLast + 1), "Unknown Graphic");
  EXPECT_EQ(VorDIBXIO::FormatName(-1), "Unknown Graphic");
  // Both 0 and -4 have an empty text, so an empty text does not by itself mean success.
  EXPECT_EQ(VorDIBXIO::ErrorText(-4), "");
  EXPECT_EQ(VorDIBXIO::ErrorText(0), "");
  EXPECT_EQ(VorDIBXIO::ErrorText(-100), "Operation will not work on this color depth.");
  EXPECT_EQ(VorDIBXIO::ErrorText(-21), "Image type does not support color depth.");
}

TEST_F(VorDIBXIOTest, WritesEveryFormatAndReadsItBackAtAnArchiveOffset) {
  struct Case {
    int format, bits;
  } cases[] = {{1, 24}, {12, 8}, {0, 24}, {9, 1}, {4, 8}, {43, 24}, {37, 24}, {36, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    VorDIBXIO dib;
    dib.Attach(MakeDib(9, 5, c.bits), TRUE);
    // Marks each row with another value: row 2, which is compared at the end, gets 0x80 >> 2 = 32.
    for (int y = 0; y < 5; ++y) *dib.GetPixelAddress(1, y) = BYTE(0x80 >> y);
    dib.m_nFormat = c.format;
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store);
      // Eight bytes go first, so the picture does not start at the beginning of the file and a
      // reader that took offsets from there would fail.
      ar << DWORD(0x12345678) << DWORD(42);
      dib.Serialize(ar);
      ASSERT_EQ(dib.m_nError, 0);
      ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    DWORD a, b;
    ar >> a >> b;
    VorDIBXIO back;
    back.Serialize(ar);
    // The fresh object was given no format, so this value was found from the data.
    EXPECT_EQ(back.m_nFormat, c.format);
    ASSERT_FALSE(back.IsEmpty());
    EXPECT_EQ(back.Width(), 9);
    EXPECT_EQ(back.m_lpbi->biClrUsed, 0u);
    // The two start out different, so a pair of lookups that wrote nothing could not pass as
    // equal.
    COLORREF x = 1, y = 2;
    dib.GetPixelColor(1, 2, &x);
    back.GetPixelColor(1, 2, &y);
    EXPECT_EQ(x, y);
  }
}

TEST_F(VorDIBXIOTest, XwdFilesAreFoundByTheirHeader) {
  Dir dir;
  VorDIBXIO dib;
  Gradient(dib, 8, 4);
  dib.m_nFormat = 36;
  ASSERT_TRUE(dib.WriteFile(dir / "a.xwd"));
  const std::vector<char> bytes = Slurp(dir / "a.xwd");
  ASSERT_GT(bytes.size(), 12u);
  // XWD headers are made of 32 bit fields, here with the high byte first: bytes 4 to 7 hold the
  // file version, 7, and bytes 8 to 11 the pixmap format, 2.
  EXPECT_EQ(bytes[7], 7);
  EXPECT_EQ(bytes[11], 2);
  VorDIBXIO back;
  ASSERT_TRUE(back.ReadFile(dir / "a.xwd"));
  EXPECT_EQ(back.m_nFormat, 36);
}

TEST_F(VorDIBXIOTest, WritingNothingFailsQuietly) {
  VorDIBXIO empty;
  CMemFile file;
  EXPECT_FALSE(empty.WriteToFile(&file));
  // Writing an empty image returns false but sets no error, so callers have to look at the return
  // value too.
  EXPECT_EQ(empty.m_nError, 0);
  VorDIBXIO unreadable;
  EXPECT_FALSE(unreadable.ReadFile(""));
  EXPECT_FALSE(unreadable.ReadFile("/no/such/file.bmp"));
}

TEST_F(VorDIBXIOTest, SafeSaveKeepsTheOldFileOnFailureAndItsMode) {
  Dir dir;
  const std::string target = dir / "picture.gif";
  VorDIBXIO dib;
  dib.Attach(MakeDib(6, 6, 8), TRUE);
  dib.m_nFormat = 4;
  ASSERT_TRUE(dib.WriteFile(target));
  // A mode that a newly created file would not normally get, so keeping it takes a deliberate step
  // when the file is replaced.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const std::vector<char> before = Slurp(target);

  VorDIBXIO deep;
  Gradient(deep, 6, 6);
  deep.m_nFormat = 4;  // GIF cannot hold 24 bits
  EXPECT_FALSE(deep.WriteFile(target));
  EXPECT_EQ(deep.m_nError, -21);
  EXPECT_EQ(Slurp(target), before);
  // The failed save must also have removed its temporary file.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"picture.gif"});

  // The format comes from m_nFormat and not from the name, so this puts another format into the
  // file called picture.gif.
  dib.m_nFormat = 1;
  ASSERT_TRUE(dib.WriteFile(target));
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"picture.gif"});
  EXPECT_FALSE(deep.WriteFile(dir / "missing-folder/x.bmp"));
}

TEST_F(VorDIBXIOTest, KilledSaveLeavesTheOldOrTheNewFile) {
  Dir dir;
  const std::string target = dir / "big.bmp";
  VorDIBXIO small;
  Gradient(small, 4, 4);
  ASSERT_TRUE(small.WriteFile(target));
  const std::vector<char> old = Slurp(target);
  VorDIBXIO big;
  // About 36 million bytes of pixels, to make the save last long enough for a kill to land inside
  // it.
  Gradient(big, 4000, 3000);
  Dir elsewhere;  // the save as it stands when nothing stops it
  ASSERT_TRUE(big.WriteFile(elsewhere / "big.bmp"));
  const std::vector<char> whole = Slurp(elsewhere / "big.bmp");
  int interrupted = 0;
  // How long a save takes depends on the machine, so the delays double to reach early and late
  // stages.
  for (int delayMs : {0, 1, 2, 4, 8, 16, 32}) {
    SCOPED_TRACE(delayMs);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child inherits the finished picture in memory, so its time goes into the save alone.
    const pid_t child = fork();
    if (child == 0) {
      const char go = 1;
      if (write(ready[1], &go, 1) != 1) _exit(1);
      big.WriteFile(target);
      // Leaves without running destructors; a normal return would let the child's copy of dir
      // delete the folder that the parent still uses.
      _exit(0);
    }
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);  // the child starts its save now
    usleep(useconds_t(delayMs * 1000));
    kill(child, SIGKILL);
    int status = 0;
    // Once this returns the child can write nothing more, so the file is read in its final state.
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    const std::vector<char> now = Slurp(target);
    EXPECT_TRUE(now == old || now == whole) << now.size();
    // A save cut short leaves its temporary file, never a partial target.
    for (const std::string& name : dir.Names())
      if (name[0] == '~') {
        ++interrupted;
        // Removed so that the next round counts only its own leftover. Names returned a copy of
        // the list, so deleting during the loop does no harm.
        std::filesystem::remove(dir / name);
      }
  }
  EXPECT_GT(interrupted, 0) << "no kill landed inside a save";
}

TEST_F(VorDIBXIOTest, CompactForm) {
  CMemFile file;
  VorDIBXIO dib;
  Gradient(dib, 5, 3);
  dib.m_nFormat = 13;
  {
    CArchive ar(&file, CArchive::store);
    dib.SerializeCompact(ar);
    ar << DWORD(0);  // an empty entry next
    ar.Close();
  }
  // Storing the compact form changes the object's own format from 13 to 1.
  EXPECT_EQ(dib.m_nFormat, 1);
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  VorDIBXIO back;
  back.SerializeCompact(ar);
  ASSERT_FALSE(back.IsEmpty());
  ASSERT_EQ(back.ImageSize(), dib.ImageSize());
  // Rows of 5 pixels take 15 bytes, padded to 16, and there are 3 of them.
  EXPECT_EQ(std::memcmp(DIBBits(back.m_lpbi), DIBBits(dib.m_lpbi), 16 * 3), 0);
  BITMAPINFOHEADER* kept = back.m_lpbi;
  back.SerializeCompact(ar);  // length 0: no image, the object unchanged
  EXPECT_EQ(back.m_lpbi, kept);

  // A length that the data does not hold fails at the end of the data.
  CMemFile lying;
  {
    CArchive w(&lying, CArchive::store);
    w << DWORD(0x7FFFFFF0) << DWORD(1);
    w.Close();
  }
  lying.SeekToBegin();
  CArchive r(&lying, CArchive::load);
  // The stored length promises almost 2 GB while 4 bytes follow. The exception must leave the
  // earlier image in place, which the pointer check below confirms.
  EXPECT_THROW(back.SerializeCompact(r), CArchiveException);
  EXPECT_EQ(back.m_lpbi, kept);
}

TEST_F(VorDIBXIOTest, DisplayBitmapOnBothDisplays) {
  VorDIBXIO dib;
  Gradient(dib, 16, 8);
  // A row of 16 pixels is exactly 48 bytes, with no padding. The copy later shows that making a
  // display bitmap does not alter the image.
  const std::vector<BYTE> pixels(DIBBits(dib.m_lpbi), DIBBits(dib.m_lpbi) + 48 * 8);
  CBitmap bitmap;
  CPalette palette;
  CDisplay::Instance().SetBitsPerPixel(24);
  ASSERT_TRUE(dib.CreateDisplayBitmap(&bitmap, &palette, kDitherNone));
  const QImage& shown = bitmap.Image();
  EXPECT_EQ(shown.format(), QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      COLORREF c;
      dib.GetPixelColor(x, y, &c);
      // COLORREF and QRgb order their channels differently, so the value is rebuilt from its
      // parts.
      ASSERT_EQ(shown.pixel(x, y), qRgb(GetRValue(c), GetGValue(c), GetBValue(c))) << x << "," << y;
    }
  EXPECT_EQ(palette.GetEntryCount(), 256);

  CDisplay::Instance().SetBitsPerPixel(8);
  for (UINT mode : {kDitherNone, kDitherPattern, kDitherDiffusion, kDitherMedianCut, kDitherOctreeOptimized,
                    kDitherOctreeCommon}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(dib.CreateDisplayBitmap(&bitmap, &palette, mode));
    EXPECT_EQ(bitmap.Image().format(), QImage::Format_Indexed8);
    EXPECT_EQ(dib.BitCount(), 24);  // only the screen form is reduced
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), DIBBits(dib.m_lpbi)));
  }
  CDisplay::Instance().SetBitsPerPixel(24);
  VorDIBXIO none;
  EXPECT_FALSE(none.CreateDisplayBitmap(&bitmap, &palette, 0));
  // The bitmap and palette still held the last successful result, so a failed call has to clear
  // them.
  EXPECT_TRUE(bitmap.IsNull());
  EXPECT_FALSE(palette.IsCreated());
}

}  // namespace
