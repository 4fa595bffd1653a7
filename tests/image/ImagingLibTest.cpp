// The imaging-library wrappers: packed DIBs out as global blocks, and the decode-at-size sequence
// holding the lock so that other threads' loads never see its target size.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "image/ImagingLib.h"

namespace {

std::string WriteTestBmp(int width, int height) {
  imaging::Raster r;
  EXPECT_EQ(imaging::Raster::Create(width, height, 24, &r), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x) r.row(y)[x] = uint8_t(x + y);
  const int h = imaging::AdoptRaster(std::move(r));
  char path[] = "/tmp/tessaran-imglib-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_EQ(ImgLib::WriteToFile(h, fd, 1), 0);
  ::close(fd);
  ImgLib::Close(h);
  return path;
}

TEST(ImagingLib, DibComesOutAsAnOwnedGlobalBlock) {
  const std::string path = WriteTestBmp(10, 3);
  const int fd = ::open(path.c_str(), O_RDONLY);
  const int h = ImgLib::LoadFromFile(fd, 0);
  ::close(fd);
  ASSERT_GT(h, 0);
  int w = 0, hh = 0, bits = 0;
  HGLOBAL block = ImgLib::GetDib(h, &w, &hh, &bits);
  ImgLib::Close(h);  // the block stays valid after the close
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(hh, 3);
  EXPECT_EQ(bits, 24);
  const auto* bi = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
  EXPECT_EQ(bi->biClrUsed, 0u);
  EXPECT_EQ(GlobalSize(block), 40u + 32u * 3u);
  GlobalFree(block);
  ::unlink(path.c_str());
  EXPECT_EQ(ImgLib::GetDib(-13, &w, &hh, &bits), nullptr);
}

TEST(ImagingLib, DecodeAtSizeIsOneSequenceUnderTheLock) {
  const std::string path = WriteTestBmp(400, 200);
  std::atomic<int> wrong{0};
  auto worker = [&](bool sized) {
    for (int i = 0; i < 40; ++i) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      const int h = sized ? ImgLib::LoadFromFileAtSize(fd, 0, 78, 58) : ImgLib::LoadFromFile(fd, 0);
      ::close(fd);
      int w = 0, hh = 0, bits = 0;
      ImgLib::GetInfo(h, &w, &hh, &bits);
      ImgLib::Close(h);
      if (sized ? (w > 78 || hh > 58) : (w != 400 || hh != 200)) ++wrong;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(worker, t % 2 == 0);
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  ::unlink(path.c_str());
}

}  // namespace
