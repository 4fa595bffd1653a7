// Bulk bytes of a decoder's data: read from the file the data came from, or copied from the view.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

using namespace testpeer;

namespace {

// The file and the view hold different bytes, so each result shows where its bytes came from. 1500
// pieces are more than one gathered read takes; empty pieces are allowed.
TEST(CopyData, ReadsTheFileOnlyForTheDataItNames) {
  TempDir dir;
  std::vector<uint8_t> onDisk(9000), inView(8900);
  for (size_t i = 0; i < onDisk.size(); ++i) onDisk[i] = uint8_t(i * 7 + 1);
  for (size_t i = 0; i < inView.size(); ++i) inView[i] = uint8_t(i * 13 + 5);
  WriteBytes(dir.path("f"), onDisk);
  const int fd = ::open(dir.path("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const imaging::ByteView view(inView);
  const size_t pos = 20;
  std::vector<uint8_t> out(1500 * 5);
  std::vector<iovec> pieces;
  size_t used = 0;
  for (size_t i = 0; i < 1500; ++i) {
    const size_t n = i % 7 == 3 ? 0 : 5;
    pieces.push_back(iovec{out.data() + used, n});
    used += n;
  }
  ASSERT_LE(pos + used, inView.size());
  struct Case {
    const char* what;
    int fd;
    const uint8_t* fileData;
    const std::vector<uint8_t>* source;
  } cases[] = {
      {"from the file, the view starting at offset 100", fd, view.data(), &onDisk},
      {"no file", -1, nullptr, &inView},
      {"options naming other data", fd, view.data() + 1, &inView},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(out.begin(), out.end(), 0);
    imaging::DecodeOptions opt;
    opt.fd = c.fd;
    opt.fileOffset = 100;
    opt.fileData = c.fileData;
    ASSERT_EQ(imaging::CopyData(view, pos, opt, pieces), imaging::kOk);
    const size_t start = pos + (c.source == &onDisk ? 100 : 0);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + std::ptrdiff_t(used), c.source->begin() + std::ptrdiff_t(start)));
  }
  // A file that no longer holds the bytes is a read error, not a short image.
  imaging::DecodeOptions opt;
  opt.fd = fd;
  opt.fileOffset = 8000;
  opt.fileData = view.data();
  EXPECT_EQ(imaging::CopyData(view, pos, opt, pieces), imaging::kErrRead);
  ::close(fd);
}

}  // namespace
