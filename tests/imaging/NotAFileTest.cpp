// The library's file loads read regular files only: a device never ends, a FIFO blocks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "imaging/Imaging.h"

namespace {

TEST(NotAFile, PathsAndDescriptorsOfDevicesAndFifosAreRefused) {
  char dir[] = "/tmp/tessaran-notafile-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(path);
    int w = 0, h = 0;
    EXPECT_EQ(imaging::SizeOfPath(path.c_str(), &w, &h), imaging::kErrNotAFile);
    EXPECT_EQ(imaging::FormatOfPath(path.c_str()), imaging::kErrNotAFile);
  }
  // A descriptor the caller opened: a pipe with data waiting and the zero device.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "BM", 2), 2);
  EXPECT_EQ(imaging::LoadFromFile(p[0], 0), imaging::kErrNotAFile);
  EXPECT_EQ(imaging::FormatOfFile(p[0]), imaging::kErrNotAFile);
  close(p[0]);
  close(p[1]);
  const int zero = open("/dev/zero", O_RDONLY);
  ASSERT_GE(zero, 0);
  EXPECT_EQ(imaging::LoadFromFileAtSize(zero, 0, 10, 10), imaging::kErrNotAFile);
  close(zero);
  unlink(fifo.c_str());
  rmdir(dir);
}

}  // namespace
