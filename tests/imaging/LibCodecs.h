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

}  // namespace testpeer
