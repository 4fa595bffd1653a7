// Colour reductions on a photograph-sized image. The picture is REDUCE_BENCH_INPUT (a binary PPM)
// when set, else a generated photograph-like one; REDUCE_BENCH_SIZE=WxH sets the generated size.
// With REDUCE_BENCH_PEERS=a.ppm,b.ppm also prints the PSNR of each peer file and of our reductions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imaging/Operations.h"
#include "imaging/ops/pquantise.h"

using imaging::Raster;

namespace {

bool ReadPpm(const char* path, Raster* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  int w = 0, h = 0, maxv = 0;
  const bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &maxv) == 3 && maxv == 255 && std::fgetc(f) != EOF &&
                  Raster::Create(w, h, 24, out) == 0;
  std::vector<uint8_t> rgb(size_t(w) * 3);
  bool good = ok;
  for (int y = 0; good && y < h; ++y) {
    good = std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    uint8_t* d = out->row(y);
    for (int x = 0; x < w; ++x) d[3 * x] = rgb[3 * x + 2], d[3 * x + 1] = rgb[3 * x + 1], d[3 * x + 2] = rgb[3 * x];
  }
  std::fclose(f);
  return good;
}

// Smooth shapes, a gradient sky and sensor-like noise.
Raster MakePhoto(int w, int h) {
  Raster r;
  Raster::Create(w, h, 24, &r);
  std::mt19937 rng(1);
  std::normal_distribution<float> noise(0, 4);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = r.row(y);
    for (int x = 0; x < w; ++x) {
      const float fx = float(x) / w, fy = float(y) / h;
      float red = 120 + 100 * std::sin(fx * 3.1f + fy * 1.7f), green = 90 + 80 * fy, blue = 60 + 150 * fx * (1 - fy);
      const float d = std::hypot(fx - 0.4f, fy - 0.55f);
      if (d < 0.25f) red = 230 - 240 * d, green = 180 - 480 * d, blue = 40 + 120 * d;
      if (std::sin(fx * 40) * std::cos(fy * 30) > 0.9f) red *= 0.5f, green *= 0.7f;
      auto c = [](float v) { return uint8_t(std::lround(std::fmin(255.0f, std::fmax(0.0f, v)))); };
      row[3 * x] = c(blue + noise(rng)), row[3 * x + 1] = c(green + noise(rng)), row[3 * x + 2] = c(red + noise(rng));
    }
  }
  return r;
}

const Raster& Photo() {
  static Raster photo = [] {
    Raster r;
    if (const char* path = std::getenv("REDUCE_BENCH_INPUT"); path && ReadPpm(path, &r)) return r;
    int w = 3000, h = 2000;
    if (const char* size = std::getenv("REDUCE_BENCH_SIZE")) std::sscanf(size, "%dx%d", &w, &h);
    return MakePhoto(w, h);
  }();
  return photo;
}

std::vector<uint8_t> Rgb(const Raster& r) {
  std::vector<uint8_t> out(size_t(r.width()) * r.height() * 3);
  std::vector<uint8_t> bgr(size_t(r.width()) * 3);
  for (int y = 0; y < r.height(); ++y) {
    const uint8_t* p = imaging::BgrRow(r, y, bgr.data());
    for (int x = 0; x < r.width(); ++x)
      for (int c = 0; c < 3; ++c) out[(size_t(y) * r.width() + x) * 3 + c] = p[3 * x + 2 - c];
  }
  return out;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 0;
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}

template <class F>
void Run(benchmark::State& state, F reduce) {
  const Raster& src = Photo();
  for (auto _ : state) {
    Raster out;
    if (reduce(src, &out) < 0) state.SkipWithError("reduction failed");
    benchmark::DoNotOptimize(out.pixels());
  }
  state.counters["Mpix/s"] = benchmark::Counter(double(src.width()) * src.height() * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

using imaging::Dither;

void MedianCut256(benchmark::State& s) { Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceMedianCut(r, 256, Dither::kNone, o); }); }
void Octree256(benchmark::State& s) { Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceOctreeOptimised(r, 8, 256, Dither::kNone, o); }); }
void Octree256Diffusion(benchmark::State& s) { Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceOctreeOptimised(r, 8, 256, Dither::kDiffusion, o); }); }
void MedianCut256Diffusion(benchmark::State& s) { Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceMedianCut(r, 256, Dither::kDiffusion, o); }); }
void Popularity256(benchmark::State& s) { Run(s, [](const Raster& r, Raster* o) { return imaging::ReducePopularity(r, 256, Dither::kNone, o); }); }
void GreyScale(benchmark::State& s) { Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceToGreyScale(r, o); }); }
void MonoDiffusion(benchmark::State& s) { Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceToMono(r, imaging::MonoMethod::kDiffusion, o); }); }
void MonoPattern(benchmark::State& s) { Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceToMono(r, imaging::MonoMethod::kPattern, o); }); }
void MonoHalftone(benchmark::State& s) { Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceToMono(r, imaging::MonoMethod::kHalftone, o); }); }
void VgaPattern(benchmark::State& s) { Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceToVga(r, false, o); }); }
void VgaDiffusion(benchmark::State& s) { Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceToVga(r, true, o); }); }
void OntoVga(benchmark::State& s) { Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceOntoTable(r, 4, imaging::VgaPalette(), 16, Dither::kNone, o); }); }
void OntoCube256(benchmark::State& s) {
  // A 6 x 7 x 6 cube: 252 colours spread over the whole space, the dense case of the nearest map.
  static std::vector<imaging::Rgbq> cube = [] {
    std::vector<imaging::Rgbq> t;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 7; ++g)
        for (int b = 0; b < 6; ++b) t.push_back({uint8_t(b * 51), uint8_t(g * 255 / 6), uint8_t(r * 51), 0});
    return t;
  }();
  Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceOntoTable(r, 8, cube.data(), int(cube.size()), Dither::kNone, o); });
}

void OntoCube256Diffusion(benchmark::State& s) {
  static std::vector<imaging::Rgbq> cube = [] {
    std::vector<imaging::Rgbq> t;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 7; ++g)
        for (int b = 0; b < 6; ++b) t.push_back({uint8_t(b * 51), uint8_t(g * 255 / 6), uint8_t(r * 51), 0});
    return t;
  }();
  Run(s, [](const Raster& r, Raster* o) { return imaging::ReduceOntoTable(r, 8, cube.data(), int(cube.size()), Dither::kDiffusion, o); });
}

BENCHMARK(MedianCut256)->Unit(benchmark::kMillisecond);
BENCHMARK(Octree256)->Unit(benchmark::kMillisecond);
BENCHMARK(MedianCut256Diffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(Octree256Diffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(Popularity256)->Unit(benchmark::kMillisecond);
BENCHMARK(GreyScale)->Unit(benchmark::kMillisecond);
BENCHMARK(MonoDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(MonoPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(MonoHalftone)->Unit(benchmark::kMillisecond);
BENCHMARK(VgaPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(VgaDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(OntoVga)->Unit(benchmark::kMillisecond);
BENCHMARK(OntoCube256)->Unit(benchmark::kMillisecond);
BENCHMARK(OntoCube256Diffusion)->Unit(benchmark::kMillisecond);

bool WritePpm(const std::string& path, const Raster& r) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", r.width(), r.height());
  const std::vector<uint8_t> rgb = Rgb(r);
  const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  return std::fclose(f) == 0 && ok;
}

// With REDUCE_BENCH_DUMP=dir, writes every reduction of the picture there as PPM for a look.
void Dump() {
  const char* dir = std::getenv("REDUCE_BENCH_DUMP");
  if (!dir) return;
  const Raster& src = Photo();
  const std::pair<const char*, std::function<int(Raster*)>> cases[] = {
      {"mono-pattern", [&](Raster* o) { return imaging::ReduceToMono(src, imaging::MonoMethod::kPattern, o); }},
      {"mono-halftone", [&](Raster* o) { return imaging::ReduceToMono(src, imaging::MonoMethod::kHalftone, o); }},
      {"mono-diffusion", [&](Raster* o) { return imaging::ReduceToMono(src, imaging::MonoMethod::kDiffusion, o); }},
      {"vga-pattern", [&](Raster* o) { return imaging::ReduceToVga(src, false, o); }},
      {"vga-diffusion", [&](Raster* o) { return imaging::ReduceToVga(src, true, o); }},
      {"grey", [&](Raster* o) { return imaging::ReduceToGreyScale(src, o); }},
      {"popularity", [&](Raster* o) { return imaging::ReducePopularity(src, 256, Dither::kNone, o); }},
      {"median-cut", [&](Raster* o) { return imaging::ReduceMedianCut(src, 256, Dither::kNone, o); }},
      {"octree", [&](Raster* o) { return imaging::ReduceOctreeOptimised(src, 8, 256, Dither::kNone, o); }},
      {"octree-diffusion", [&](Raster* o) { return imaging::ReduceOctreeOptimised(src, 8, 256, Dither::kDiffusion, o); }},
      {"octree-16", [&](Raster* o) { return imaging::ReduceOctreeOptimised(src, 4, 16, Dither::kNone, o); }},
  };
  for (const auto& [name, fn] : cases) {
    Raster out;
    if (fn(&out) == 0) WritePpm(std::string(dir) + "/" + name + ".ppm", out);
  }
}

// PSNR of peer outputs and of our median cut and octree on the same picture.
void ReportQuality() {
  const char* peers = std::getenv("REDUCE_BENCH_PEERS");
  if (!peers) return;
  const std::vector<uint8_t> in = Rgb(Photo());
  std::string list = peers;
  for (size_t at = 0; at < list.size();) {
    const size_t end = std::min(list.find(',', at), list.size());
    const std::string path = list.substr(at, end - at);
    Raster peer;
    if (ReadPpm(path.c_str(), &peer)) std::printf("PSNR %-40s %.2f dB\n", path.c_str(), Psnr(in, Rgb(peer)));
    at = end + 1;
  }
  Raster out;
  imaging::ReduceMedianCut(Photo(), 256, Dither::kNone, &out);
  std::printf("PSNR %-40s %.2f dB\n", "ours: median cut 256", Psnr(in, Rgb(out)));
  imaging::ReduceOctreeOptimised(Photo(), 8, 256, Dither::kNone, &out);
  std::printf("PSNR %-40s %.2f dB\n", "ours: octree 256", Psnr(in, Rgb(out)));
  imaging::ReduceMedianCut(Photo(), 256, Dither::kDiffusion, &out);
  std::printf("PSNR %-40s %.2f dB\n", "ours: median cut 256, diffusion", Psnr(in, Rgb(out)));
  imaging::ReduceOctreeOptimised(Photo(), 8, 256, Dither::kDiffusion, &out);
  std::printf("PSNR %-40s %.2f dB\n", "ours: octree 256, diffusion", Psnr(in, Rgb(out)));
  imaging::ReducePopularity(Photo(), 256, Dither::kNone, &out);
  std::printf("PSNR %-40s %.2f dB\n", "ours: popularity 256", Psnr(in, Rgb(out)));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ReportQuality();
  Dump();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
