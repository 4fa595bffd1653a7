// Files, share modes, the memory file, global blocks, and the structure layouts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <unistd.h>

#include "imaging/Raster.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/Types.h"

namespace {

// The imaging library's own header and colour types must be interchangeable with ours.
static_assert(sizeof(BITMAPINFOHEADER) == sizeof(imaging::DibHeader));
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == offsetof(imaging::DibHeader, bitCount));
static_assert(offsetof(BITMAPINFOHEADER, biSizeImage) == offsetof(imaging::DibHeader, sizeImage));
static_assert(offsetof(BITMAPINFOHEADER, biClrUsed) == offsetof(imaging::DibHeader, clrUsed));
static_assert(offsetof(BITMAPINFOHEADER, biClrImportant) == offsetof(imaging::DibHeader, clrImportant));
static_assert(offsetof(RGBQUAD, rgbRed) == offsetof(imaging::Rgbq, red));
static_assert(offsetof(LOGPALETTE, palPalEntry) == 4);
static_assert(offsetof(BITMAPFILEHEADER, bfOffBits) == 10);

class TempPath {
 public:
  TempPath() {
    char name[] = "/tmp/tessaran-file-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) ::close(fd);
    path_ = name;
  }
  ~TempPath() { ::unlink(path_.c_str()); }
  const std::string& str() const { return path_; }

 private:
  std::string path_;
};

int OpenCause(const std::string& path, UINT flags) {
  CFile f;
  CFileException e;
  return f.Open(path, flags, &e) ? -1 : e.m_cause;
}

TEST(File, ReadWriteSeekLength) {
  TempPath tmp;
  CFile f(tmp.str(), CFile::modeCreate | CFile::modeReadWrite);
  f.Write("hello world", 11);
  EXPECT_EQ(f.GetLength(), 11u);
  EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "world");
  f.SetLength(5);
  EXPECT_EQ(f.GetLength(), 5u);
  EXPECT_EQ(f.GetPosition(), 11u);
  EXPECT_EQ(f.Read(buf, 4), 0u);
  EXPECT_EQ(f.GetFilePath(), tmp.str());
  EXPECT_GE(f.GetHandle(), 0);
  try {
    f.Seek(-1, CFile::begin);
    ADD_FAILURE() << "seek before the start";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::badSeek);
  }
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  // modeNoTruncate keeps what is there; modeCreate alone empties it.
  CFile keep(tmp.str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeRead);
  EXPECT_EQ(keep.GetLength(), 5u);
  keep.Close();
  CFile empty(tmp.str(), CFile::modeCreate | CFile::modeWrite);
  EXPECT_EQ(empty.GetLength(), 0u);
  empty.Close();

  // A save writes aside and renames over the target.
  const std::string aside = tmp.str() + "~";
  CFile(aside, CFile::modeCreate | CFile::modeWrite).Write("new", 3);
  CFile::Rename(aside, tmp.str());
  EXPECT_EQ(CFile(tmp.str(), CFile::modeRead).GetLength(), 3u);
  try {
    CFile::Remove(aside);
    ADD_FAILURE() << "removed a file that is gone";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_strFileName, aside);
  }
}

TEST(File, OpenFailuresHaveTheirCause) {
  TempPath tmp;
  struct Case {
    const char* what;
    std::string path;
    UINT flags;
    int cause;
  } cases[] = {
      {"missing file", "/tmp/tessaran-no-such-file-here", CFile::modeRead, CFileException::fileNotFound},
      {"missing folder", "/tmp/tessaran-no-such-dir/x", CFile::modeCreate | CFile::modeWrite,
       CFileException::fileNotFound},
      {"through a file", tmp.str() + "/x", CFile::modeRead, CFileException::badPath},
      {"a folder", "/tmp", CFile::modeRead, CFileException::accessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OpenCause(c.path, c.flags), c.cause);
  }
  EXPECT_THROW(CFile("/tmp/tessaran-no-such-file-here", CFile::modeRead), CFileException);
}

TEST(File, WriteToAFullDeviceIsDiskFull) {
  CFile f("/dev/full", CFile::modeWrite);
  try {
    f.Write("x", 1);
    ADD_FAILURE() << "write succeeded";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
  }
}

TEST(File, ShareModesHoldBetweenOpeners) {
  TempPath tmp;
  {
    CFile f(tmp.str(), CFile::modeWrite);
    f.Write("data", 4);
  }
  struct Case {
    const char* what;
    UINT first, second;
    bool secondOpens;
  } cases[] = {
      {"exclusive, then a reader", CFile::modeRead | CFile::shareExclusive, CFile::modeRead | CFile::shareDenyNone, true},
      {"exclusive twice", CFile::modeReadWrite | CFile::shareExclusive, CFile::modeRead | CFile::shareExclusive, false},
      {"two readers denying writes", CFile::modeRead | CFile::shareDenyWrite, CFile::modeRead | CFile::shareDenyWrite,
       true},
      {"reader denying writes, then a writer denying writes", CFile::modeRead | CFile::shareDenyWrite,
       CFile::modeWrite | CFile::shareDenyWrite, false},
      {"writer denying writes, then a reader denying writes", CFile::modeWrite | CFile::shareDenyWrite,
       CFile::modeRead | CFile::shareDenyWrite, false},
      {"exclusive, then a creator", CFile::modeRead | CFile::shareExclusive,
       CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFile first(tmp.str(), c.first);
    CFile second;
    CFileException e;
    EXPECT_EQ(second.Open(tmp.str(), c.second, &e), c.secondOpens ? TRUE : FALSE);
    if (!c.secondOpens) {
      EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    }
  }
  // The denied creator did not empty the file.
  CFile check(tmp.str(), CFile::modeRead);
  EXPECT_EQ(check.GetLength(), 4u);
}

TEST(MemFile, GrowsInStepsAndDetachesExactly) {
  CMemFile f(4096);
  f.Write("a", 1);
  EXPECT_EQ(f.capacity(), 4096u);
  std::string big(4096, 'b');
  f.Write(big.data(), UINT(big.size()));
  EXPECT_EQ(f.capacity(), 8192u);
  EXPECT_EQ(f.GetLength(), 4097u);
  // Seeking past the end leaves a zero gap on the next write.
  f.Seek(10, CFile::end);
  f.Write("z", 1);
  EXPECT_EQ(f.GetLength(), 4108u);
  EXPECT_EQ(f.data()[4100], 0);

  HGLOBAL block = f.Detach();
  EXPECT_EQ(GlobalSize(block), 4108u);
  EXPECT_EQ(f.GetLength(), 0u);
  EXPECT_EQ(static_cast<BYTE*>(block)[0], 'a');

  CMemFile reader;
  reader.Attach(block, 0, 0);
  char buf[2];
  EXPECT_EQ(reader.Read(buf, 1), 1u);
  EXPECT_EQ(buf[0], 'a');
  reader.Seek(0, CFile::end);
  EXPECT_EQ(reader.Read(buf, 2), 0u);
  // A block that cannot grow refuses to.
  EXPECT_THROW(reader.Write("x", 1), CFileException);
}

TEST(MemFile, CallersBufferIsNeverReallocated) {
  BYTE buffer[4] = {1, 2, 3, 4};
  {
    CMemFile fixed(buffer, sizeof buffer);
    fixed.Seek(2, CFile::begin);
    fixed.Write("xy", 2);
    EXPECT_EQ(buffer[2], 'x');
    try {
      fixed.Write("z", 1);
      ADD_FAILURE() << "grew a fixed buffer";
    } catch (const CFileException& e) {
      EXPECT_EQ(e.m_cause, CFileException::diskFull);
    }
  }
  {
    CMemFile growing(buffer, sizeof buffer, 16);
    growing.Seek(0, CFile::end);
    growing.Write("zz", 2);
    EXPECT_EQ(growing.GetLength(), 6u);
    EXPECT_NE(growing.data(), buffer);  // moved into a block of its own
    EXPECT_EQ(growing.data()[0], 1);
  }
  EXPECT_EQ(buffer[3], 'y');
}

TEST(GlobalMemory, ZeroFilledSizedAndFoundAgain) {
  HGLOBAL h = GlobalAlloc(GHND, 1000);
  ASSERT_NE(h, nullptr);
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  EXPECT_EQ(GlobalSize(h), 1000u);
  bool zero = true;
  for (int i = 0; i < 1000; ++i) zero = zero && p[i] == 0;
  EXPECT_TRUE(zero);
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalHandle(p + 1), nullptr);
  int local = 0;
  EXPECT_EQ(GlobalHandle(&local), nullptr);
  EXPECT_EQ(GlobalSize(&local), 0u);
  EXPECT_EQ(GlobalFree(&local), &local);  // not a block: handed back, nothing freed

  std::memset(p, 0xAB, 1000);
  HGLOBAL grown = GlobalReAlloc(h, 2000, GHND);
  ASSERT_NE(grown, nullptr);
  auto* g = static_cast<BYTE*>(grown);
  EXPECT_EQ(g[999], 0xAB);
  EXPECT_EQ(g[1000], 0);
  EXPECT_EQ(GlobalSize(grown), 2000u);
  EXPECT_EQ(GlobalFree(grown), nullptr);
  EXPECT_EQ(GlobalSize(grown), 0u);

  HGLOBAL empty = GlobalAlloc(GHND, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(GlobalSize(empty), 0u);
  GlobalBlock owner = GlobalBlock::Adopt(empty);
  EXPECT_EQ(owner.get(), empty);
  GlobalBlock moved = std::move(owner);
  EXPECT_FALSE(owner);
  moved.reset();
  EXPECT_EQ(GlobalHandle(empty), nullptr);
}

}  // namespace
