// Test helpers for the codecs.
#include "Peer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace testpeer {

using imaging::Raster;

Raster MakeImage(int width, int height, int bits, unsigned seed) {
  Raster r;
  EXPECT_EQ(Raster::Create(width, height, bits, &r), 0);
  std::mt19937 rng(seed);
  const int n = r.colors();
  for (int i = 0; i < n; ++i) r.setColor(i, uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
  if (n == 2) r.setColor(0, 0, 0, 0), r.setColor(1, 255, 255, 255);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = r.row(y);
    for (int x = 0; x < width; ++x) {
      const unsigned v = unsigned(x * 7 + y * 13 + ((x / 5 + y / 3) & 1) * 91 + (rng() % 4));
      switch (bits) {
        case 1: row[x >> 3] |= uint8_t(((v >> 2) & 1) << (7 - (x & 7))); break;
        case 4: row[x >> 1] |= uint8_t((v & 15) << ((x & 1) ? 0 : 4)); break;
        case 8: row[x] = uint8_t(v); break;
        case 16: {
          const unsigned p = (v & 0x7FFF) ^ unsigned(y << 5);
          row[2 * x] = uint8_t(p & 0xFF);
          row[2 * x + 1] = uint8_t((p >> 8) & 0x7F);
          break;
        }
        case 24:
          row[3 * x] = uint8_t(x * 255 / std::max(1, width - 1));
          row[3 * x + 1] = uint8_t(y * 255 / std::max(1, height - 1));
          row[3 * x + 2] = uint8_t(v);
          break;
      }
    }
  }
  return r;
}

Raster MakePhoto(int width, int height, unsigned seed) {
  Raster r;
  EXPECT_EQ(Raster::Create(width, height, 24, &r), 0);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 4);
  const double cx = width * 0.4, cy = height * 0.55, rad = std::min(width, height) * 0.3;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = r.row(y);
    for (int x = 0; x < width; ++x) {
      const double fx = double(x) / width, fy = double(y) / height;
      double red = 120 + 100 * std::sin(fx * 3.1 + fy * 1.7), green = 90 + 80 * fy, blue = 60 + 150 * fx * (1 - fy);
      const double d = std::hypot(x - cx, y - cy);
      if (d < rad) {
        const double t = d / rad;
        red = 230 - 60 * t, green = 180 - 120 * t, blue = 40 + 30 * t;
      }
      auto clamp = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
      row[3 * x] = clamp(blue + noise(rng));
      row[3 * x + 1] = clamp(green + noise(rng));
      row[3 * x + 2] = clamp(red + noise(rng));
    }
  }
  return r;
}

Rgb ToRgb(const Raster& image) {
  Rgb out;
  out.width = image.width();
  out.height = image.height();
  out.pixels.resize(size_t(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* row = image.row(y);
    uint8_t* d = &out.pixels[size_t(y) * out.width * 3];
    for (int x = 0; x < out.width; ++x, d += 3) {
      switch (image.bits()) {
        case 24: d[0] = row[3 * x + 2], d[1] = row[3 * x + 1], d[2] = row[3 * x]; break;
        case 16: {
          const unsigned v = unsigned(row[2 * x] | row[2 * x + 1] << 8);
          const unsigned r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
          d[0] = uint8_t(r5 << 3 | r5 >> 2), d[1] = uint8_t(g5 << 3 | g5 >> 2), d[2] = uint8_t(b5 << 3 | b5 >> 2);
          break;
        }
        default: {
          int idx = image.bits() == 8 ? row[x]
                    : image.bits() == 4 ? ((x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4)
                                        : (row[x >> 3] >> (7 - (x & 7))) & 1;
          const imaging::Rgbq c = image.palette()[idx];
          d[0] = c.red, d[1] = c.green, d[2] = c.blue;
        }
      }
    }
  }
  return out;
}

::testing::AssertionResult SameRgb(const Rgb& a, const Rgb& b) {
  if (a.width != b.width || a.height != b.height)
    return ::testing::AssertionFailure() << "size " << a.width << "x" << a.height << " vs " << b.width << "x" << b.height;
  for (size_t i = 0; i < a.pixels.size(); i += 3) {
    if (a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] || a.pixels[i + 2] != b.pixels[i + 2]) {
      const size_t p = i / 3;
      return ::testing::AssertionFailure()
             << "pixel (" << p % a.width << "," << p / a.width << ") " << int(a.pixels[i]) << ","
             << int(a.pixels[i + 1]) << "," << int(a.pixels[i + 2]) << " vs " << int(b.pixels[i]) << ","
             << int(b.pixels[i + 1]) << "," << int(b.pixels[i + 2]);
    }
  }
  return ::testing::AssertionSuccess();
}

double Psnr(const Rgb& a, const Rgb& b) {
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 0;
  double se = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = double(a.pixels[i]) - b.pixels[i];
    se += d * d;
  }
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (se / a.pixels.size()));
}

TempDir::TempDir(const std::string& base) {
  std::string name = base + "/tessaran-test-XXXXXX";
  const char* made = mkdtemp(name.data());
  dir_ = made ? made : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

bool Shell(const std::string& command) {
  const int rc = std::system(("{ " + command + "; } 2>&1").c_str());
  return rc == 0;
}

bool Have(const std::string& program) { return Shell("command -v " + program + " >/dev/null"); }

namespace {
bool ReadToken(FILE* f, int* v) {
  int c;
  for (;;) {
    c = std::fgetc(f);
    if (c == '#') {
      while (c != '\n' && c != EOF) c = std::fgetc(f);
    } else if (c == EOF) {
      return false;
    } else if (!std::isspace(c)) {
      break;
    }
  }
  int n = 0;
  while (c != EOF && std::isdigit(c)) {
    n = n * 10 + (c - '0');
    c = std::fgetc(f);
  }
  *v = n;
  return true;
}
}  // namespace

bool ReadPnm(const std::string& path, Rgb* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char magic[2];
  bool ok = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'P';
  int type = ok ? magic[1] - '0' : 0;
  int w = 0, h = 0, maxv = 1;
  ok = ok && ReadToken(f, &w) && ReadToken(f, &h);
  if (ok && type != 1 && type != 4) ok = ReadToken(f, &maxv);
  if (!ok || w <= 0 || h <= 0 || maxv <= 0 || maxv > 255) {
    std::fclose(f);
    return false;
  }
  out->width = w;
  out->height = h;
  out->pixels.assign(size_t(w) * h * 3, 0);
  auto sample = [&](int v) { return uint8_t(v * 255 / maxv); };
  for (int y = 0; y < h && ok; ++y) {
    if (type == 4) {
      std::vector<uint8_t> row(size_t((w + 7) / 8));
      ok = std::fread(row.data(), 1, row.size(), f) == row.size();
      for (int x = 0; x < w; ++x) {
        const uint8_t v = ((row[size_t(x / 8)] >> (7 - x % 8)) & 1) ? 0 : 255;
        std::fill_n(&out->pixels[(size_t(y) * w + x) * 3], 3, v);
      }
    } else if (type == 5 || type == 6) {
      const int ch = type == 6 ? 3 : 1;
      std::vector<uint8_t> row(size_t(w) * ch);
      ok = std::fread(row.data(), 1, row.size(), f) == row.size();
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) out->pixels[(size_t(y) * w + x) * 3 + c] = sample(row[size_t(x * ch + (ch == 3 ? c : 0))]);
    } else {
      for (int x = 0; x < w && ok; ++x) {
        int v[3];
        for (int c = 0; c < (type == 3 ? 3 : 1) && ok; ++c) ok = ReadToken(f, &v[c]);
        if (type == 1) v[0] = v[0] ? 0 : 255;
        for (int c = 0; c < 3; ++c)
          out->pixels[(size_t(y) * w + x) * 3 + c] = type == 1 ? uint8_t(v[0]) : sample(v[type == 3 ? c : 0]);
      }
    }
  }
  std::fclose(f);
  return ok;
}

bool WritePpm(const std::string& path, const Rgb& image) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
  const bool ok = std::fwrite(image.pixels.data(), 1, image.pixels.size(), f) == image.pixels.size();
  return std::fclose(f) == 0 && ok;
}

::testing::AssertionResult DecodeFile(const std::string& path, Rgb* out, int* format, int* bits) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return ::testing::AssertionFailure() << "cannot open " << path;
  const int fmt = imaging::FormatOfFile(fd);
  const imaging::Handle h = imaging::LoadFromFile(fd, 0);
  ::close(fd);
  if (h < 0) return ::testing::AssertionFailure() << "load of " << path << " gave " << h;
  const imaging::Raster* r = imaging::RasterOf(h);
  *out = ToRgb(*r);
  if (format) *format = fmt;
  if (bits) *bits = r->bits();
  imaging::CloseImage(h);
  return ::testing::AssertionSuccess();
}

int EncodeFile(const Raster& image, int format, const std::string& path) {
  Raster copy;
  if (int s = image.Clone(&copy); s < 0) return s;
  const imaging::Handle h = imaging::AdoptRaster(std::move(copy));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int s = imaging::WriteToFile(h, fd, format);
  ::close(fd);
  imaging::CloseImage(h);
  return s;
}

int ExpectCutsFailCleanly(const std::vector<uint8_t>& whole) {
  int images = 0;
  const size_t n = whole.size();
  for (size_t cut : {size_t(1), size_t(4), size_t(7), size_t(16), size_t(17), size_t(33), size_t(64), size_t(101),
                     n / 8, n / 3, n / 2, n - n / 10, n - 1}) {
    if (cut == 0 || cut >= n) continue;
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(n));
    std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
    const imaging::Handle h = imaging::LoadFromMemory(part.data(), part.size());
    if (h > 0) {
      ++images;
      imaging::CloseImage(h);
    } else {
      EXPECT_TRUE(h == imaging::kErrCorrupt || h == imaging::kErrFormat) << h;
    }
  }
  return images;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace testpeer
