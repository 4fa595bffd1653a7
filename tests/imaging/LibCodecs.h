// Shared steps of the library-backed codec tests: peer decoding through ImageMagick and cut files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Peer.h"
#include "imaging/Imaging.h"

namespace testpeer {

// ImageMagick's decoding of a file as 8-bit RGB; `options` go before the output (e.g. alpha removal).
inline ::testing::AssertionResult MagickDecode(const std::string& file, Rgb* out, const std::string& options = "") {
  const std::string ppm = file + ".peer.ppm";
  if (!Shell("convert '" + file + "'[0] " + options + " -depth 8 ppm:'" + ppm + "'"))
    return ::testing::AssertionFailure() << "convert could not read " << file;
  if (!ReadPnm(ppm, out)) return ::testing::AssertionFailure() << "no PPM from convert for " << file;
  return ::testing::AssertionSuccess();
}

// Loads bytes from memory; the handle or status.
inline int LoadBytes(const std::vector<uint8_t>& bytes) {
  return imaging::LoadFromMemory(bytes.data(), bytes.size());
}

// Every cut of a file either fails with a clear status or yields an image (rows that were complete);
// never a crash or hang. Returns how many cuts gave an image.
inline int ExpectCutsFailCleanly(const std::vector<uint8_t>& whole) {
  int images = 0;
  const size_t n = whole.size();
  for (size_t cut : {size_t(1), size_t(7), size_t(16), size_t(64), n / 8, n / 3, n / 2, n - n / 10, n - 1}) {
    if (cut == 0 || cut >= n) continue;
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(n));
    std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
    const int h = LoadBytes(part);
    if (h > 0) {
      ++images;
      imaging::CloseImage(h);
    } else {
      EXPECT_TRUE(h == imaging::kErrCorrupt || h == imaging::kErrFormat) << h;
    }
  }
  return images;
}

}  // namespace testpeer
