// Geometry, promotions and the display conversion on a 24-megapixel picture, beside a plain copy.
// Run with --benchmark_filter=...; "/threads:1" variants keep everything on one core.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "imaging/Display.h"
#include "imaging/Operations.h"
#include "imaging/Raster.h"
#include "imaging/ops/Parallel.h"
#include "imaging/ops/pgeometry.h"

using imaging::Raster;

namespace {

constexpr int kW = 6000, kH = 4000;

// A picture with smooth gradients and some noise, so nothing is trivially constant.
const Raster& Picture(int bits) {
  static Raster cache[25];
  Raster& r = cache[bits];
  if (r.empty()) {
    Raster::Create(kW, kH, bits, &r);
    std::mt19937 rng(1);
    for (int i = 0; i < r.colors(); ++i) r.setColor(i, uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
    for (int y = 0; y < kH; ++y) {
      uint8_t* row = r.row(y);
      for (size_t i = 0; i < r.stride(); ++i) row[i] = uint8_t((i * 7 + size_t(y) * 3) / 16 + (rng() & 7));
      if (bits == 16)
        for (int x = 0; x < kW; ++x) row[2 * x + 1] &= 0x7F;
    }
  }
  return r;
}

void SetThreads(benchmark::State& state) { imaging::SetOperationThreads(int(state.range(0))); }

void Report(benchmark::State& state, const Raster& src) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.imageBytes()));
}

// The reference: a new block of the same size, filled by one memcpy (what Raster::Clone does).
void BM_Copy(benchmark::State& state) {
  const Raster& src = Picture(int(state.range(1)));
  for (auto _ : state) {
    Raster out;
    src.Clone(&out);
    benchmark::DoNotOptimize(out.pixels());
  }
  Report(state, src);
}

// A plain copy of n bytes into a new buffer, for outputs of other sizes (the 32-bit device bitmap).
void BM_CopyBytes(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  std::vector<uint8_t> src(n, 7);
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> out(new uint8_t[n]);
    std::memcpy(out.get(), src.data(), n);
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// Load a BMP named by TESSARAN_BENCH_BMP, resize it to 1920 x 1280 and write it as BMP: the same
// whole job as `convert in.bmp -resize 1920x1280! out.bmp` (bench/geometry_peer.sh runs both).
void BM_ResizeFileTo1920(benchmark::State& state) {
  SetThreads(state);
  const char* path = std::getenv("TESSARAN_BENCH_BMP");
  if (!path) {
    state.SkipWithError("TESSARAN_BENCH_BMP not set");
    return;
  }
  const std::string out = std::string(path) + ".resized.bmp";
  for (auto _ : state) {
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    const imaging::Handle h = imaging::LoadFromFile(in, 0);
    close(in);
    if (h < 0 || imaging::ResizeTrueColorImage(h, 1920, 1280) < 0) {
      state.SkipWithError("cannot load or resize");
      return;
    }
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    imaging::WriteToFile(h, fd, 1);
    close(fd);
    imaging::CloseAndFreeImage(h);
  }
}

void BM_Rotate(benchmark::State& state) {
  SetThreads(state);
  const Raster& src = Picture(int(state.range(1)));
  for (auto _ : state) {
    Raster out;
    imaging::Rotate(src, int(state.range(2)), &out);
    benchmark::DoNotOptimize(out.pixels());
  }
  Report(state, src);
}

void BM_FlipHorizontal(benchmark::State& state) {
  SetThreads(state);
  const Raster& src = Picture(int(state.range(1)));
  for (auto _ : state) {
    Raster out;
    imaging::FlipHorizontal(src, &out);
    benchmark::DoNotOptimize(out.pixels());
  }
  Report(state, src);
}

void BM_FlipVertical(benchmark::State& state) {
  SetThreads(state);
  const Raster& src = Picture(int(state.range(1)));
  for (auto _ : state) {
    Raster out;
    imaging::FlipVertical(src, &out);
    benchmark::DoNotOptimize(out.pixels());
  }
  Report(state, src);
}

// The flips and the half turn where the pixels lie (range 2: 0 horizontal, 1 vertical, 2 half turn),
// on a copy of the picture made once; each iteration turns it again.
void BM_FlipInPlace(benchmark::State& state) {
  SetThreads(state);
  const Raster& src = Picture(int(state.range(1)));
  Raster image;
  src.Clone(&image);
  const int kind = int(state.range(2));
  for (auto _ : state) {
    imaging::FlipInPlace(image, kind != 1, kind != 0);
    benchmark::DoNotOptimize(image.pixels());
  }
  Report(state, src);
}

void BM_Promote(benchmark::State& state) {
  SetThreads(state);
  const Raster& src = Picture(int(state.range(1)));
  for (auto _ : state) {
    Raster out;
    imaging::Promote(src, int(state.range(2)), &out);
    benchmark::DoNotOptimize(out.pixels());
  }
  Report(state, src);
}

void BM_TrueColourDisplay(benchmark::State& state) {
  SetThreads(state);
  const Raster& src = Picture(int(state.range(1)));
  for (auto _ : state) {
    imaging::DeviceBitmap bm;
    imaging::MakeDeviceBitmap(src, imaging::DisplayTarget{}, &bm);
    benchmark::DoNotOptimize(bm.data());
  }
  Report(state, src);
}

void BM_ResizeTo1920(benchmark::State& state) {
  SetThreads(state);
  const Raster& src = Picture(24);
  for (auto _ : state) {
    Raster out;
    imaging::ResizeSmooth(src, 1920, 1280, &out);
    benchmark::DoNotOptimize(out.pixels());
  }
  Report(state, src);
}

}  // namespace

// Arguments: threads (0 = all cores), bits, [degrees or target bits].
BENCHMARK(BM_Copy)->Args({1, 24})->Args({1, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyBytes)->Arg(int64_t(kW) * kH * 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate)
    ->Args({1, 24, 90})->Args({1, 24, 180})->Args({1, 24, 270})->Args({1, 8, 90})->Args({1, 1, 90})
    ->Args({0, 24, 90})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlipHorizontal)->Args({1, 24})->Args({1, 1})->Args({0, 24})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlipVertical)->Args({1, 24})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlipInPlace)
    ->Args({1, 24, 0})
    ->Args({1, 24, 1})
    ->Args({1, 24, 2})
    ->Args({1, 1, 0})
    ->Args({1, 4, 0})
    ->Args({1, 8, 0})
    ->Args({0, 24, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Promote)
    ->Args({1, 8, 24})->Args({1, 16, 24})->Args({1, 4, 8})->Args({1, 1, 8})->Args({0, 8, 24})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrueColourDisplay)->Args({1, 24})->Args({1, 8})->Args({0, 24})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeTo1920)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeFileTo1920)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
