// Test helpers for the codecs: test pictures, RGB comparison, and peer tools (netpbm, ImageMagick,
// libtiff tools) run on temporary files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/Imaging.h"

namespace testpeer {

// A picture as plain RGB triples, top row first.
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // r, g, b
};

// A test image of the given depth: gradients and edges, a full colour table for palette depths.
imaging::Raster MakeImage(int width, int height, int bits, unsigned seed = 1);
// A photograph-like 24-bit image (smooth shapes plus noise), for lossy codecs and quantisers.
imaging::Raster MakePhoto(int width, int height, unsigned seed = 1);

Rgb ToRgb(const imaging::Raster& image);
// Exact comparison; reports the first differing pixel.
::testing::AssertionResult SameRgb(const Rgb& a, const Rgb& b);
double Psnr(const Rgb& a, const Rgb& b);

// A fresh temporary directory for one test, removed by the destructor.
class TempDir {
 public:
  // A new folder under `base`.
  explicit TempDir(const std::string& base = "/tmp");
  ~TempDir();
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// Runs a shell command (a test-time peer); true when it exits 0. Output goes to the test log.
bool Shell(const std::string& command);
// True when a program is on PATH.
bool Have(const std::string& program);

// Netpbm files: P4/P5/P6 (and P1-P3) read into RGB; P6 written.
bool ReadPnm(const std::string& path, Rgb* out);
bool WritePpm(const std::string& path, const Rgb& image);

// The library's decode of a file / of bytes, as RGB. Fails the assertion on an error status.
::testing::AssertionResult DecodeFile(const std::string& path, Rgb* out, int* format = nullptr, int* bits = nullptr);
// Encodes an image in a format into a file through the library's writer.
int EncodeFile(const imaging::Raster& image, int format, const std::string& path);

// Loads a file cut at several points: each cut must give an image (the rows that were complete) or
// a clean status (corrupt, format not allowed), never a crash or hang. Returns how many gave an image.
int ExpectCutsFailCleanly(const std::vector<uint8_t>& whole);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace testpeer
