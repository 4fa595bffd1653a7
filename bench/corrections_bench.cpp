// The load's corrections on a camera's 24-megapixel JPEG: an embedded Adobe RGB or Display P3 profile
// converted to sRGB and the orientation tag 6 applied, against the same load with both corrections off.
// Both run alternately in every iteration, so a busy machine slows both alike: the iteration time is
// the load with the corrections, ref_ms the mean without, ratio the one over the other.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>

#include "BenchImages.h"
#include "imaging/Imaging.h"
#include "imaging/codecs/pcodecs.h"
#include "imaging/ops/Parallel.h"

namespace {

using Clock = std::chrono::steady_clock;

imaging::Bytes Profile(bool p3) {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = p3 ? cmsCIExyYTRIPLE{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}
                                       : cmsCIExyYTRIPLE{{0.640, 0.330, 1}, {0.210, 0.710, 1}, {0.150, 0.060, 1}};
  const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = p3 ? cmsBuildParametricToneCurve(nullptr, 4, srgb) : cmsBuildGamma(nullptr, 563.0 / 256);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  imaging::Bytes out(size);
  cmsSaveProfileToMem(profile, out.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(curve);
  return out;
}

// The photograph as a quality-90 JPEG with an Exif block (orientation 6) and the profile in APP2.
const imaging::Bytes& File(bool p3) {
  static imaging::Bytes made[2];
  imaging::Bytes& file = made[p3];
  if (!file.empty()) return file;
  const imaging::Raster photo = bench::Photo(bench::kPhotoWidth, bench::kPhotoHeight);
  imaging::EncodeOptions opt;
  opt.format = 13;
  opt.jpegQuality = 90;
  imaging::Bytes jpeg;
  if (imaging::FindWriter(13)->encode(photo, opt, &jpeg) < 0) return file;
  const imaging::Bytes exif = {'E',  'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                               0x12, 1,   3,   0,   1, 0, 0,   0,   6,  0, 0, 0, 0, 0, 0, 0};
  imaging::Bytes icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  const imaging::Bytes profile = Profile(p3);
  icc.insert(icc.end(), profile.begin(), profile.end());
  file.assign(jpeg.begin(), jpeg.begin() + 2);
  for (const imaging::Bytes* seg : {&exif, static_cast<const imaging::Bytes*>(&icc)}) {
    const size_t n = seg->size() + 2;
    file.insert(file.end(), {0xFF, uint8_t(seg == &exif ? 0xE1 : 0xE2), uint8_t(n >> 8), uint8_t(n)});
    file.insert(file.end(), seg->begin(), seg->end());
  }
  file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
  return file;
}

double LoadSeconds(const imaging::Bytes& file, imaging::LoadCorrections c) {
  imaging::SetLoadCorrections(c);
  const auto start = Clock::now();
  const imaging::Handle h = imaging::LoadFromMemory(file.data(), file.size());
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  if (h > 0) imaging::CloseImage(h);
  return h > 0 ? s : -1;
}

// `threads`: 1 for one core, 0 for every core; `turn`/`convert`: the corrections measured.
void Corrections(benchmark::State& state, bool p3, bool turn, bool convert, int threads) {
  const imaging::Bytes& file = File(p3);
  imaging::SetOperationThreads(threads);
  double ours = 0, reference = 0;
  for (auto _ : state) {
    const double off = LoadSeconds(file, {false, false});
    const double on = LoadSeconds(file, {turn, convert});
    if (off < 0 || on < 0) {
      state.SkipWithError("load failed");
      break;
    }
    reference += off;
    ours += on;
    state.SetIterationTime(on);
  }
  imaging::SetLoadCorrections({});
  imaging::SetOperationThreads(0);
  const double n = double(std::max<int64_t>(1, state.iterations()));
  state.counters["ref_ms"] = reference * 1e3 / n;
  state.counters["ratio"] = reference > 0 ? ours / reference : 0;
  state.counters["Mpx"] = benchmark::Counter(double(bench::kPhotoWidth) * bench::kPhotoHeight / 1e6,
                                             benchmark::Counter::kIsIterationInvariantRate);
}

int RegisterAll() {
  for (int threads : {0, 1})
    for (bool p3 : {false, true})
      for (auto [turn, convert, what] :
           {std::tuple{true, true, "both"}, {true, false, "turn"}, {false, true, "profile"}}) {
        const std::string name = std::string("Corrections/") + (p3 ? "DisplayP3" : "AdobeRGB") + "/" + what +
                                 (threads == 1 ? "/one_core" : "/all_cores");
        benchmark::RegisterBenchmark(name.c_str(), Corrections, p3, turn, convert, threads)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
      }
  return 0;
}
const int registered = RegisterAll();

}  // namespace

// `--write-profiles DIR` writes the two profiles as DIR/adobe-rgb.icc and DIR/display-p3.icc for
// bench/compare; otherwise the benchmarks run.
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-profiles") {
    for (bool p3 : {false, true}) {
      const imaging::Bytes icc = Profile(p3);
      const std::string path = std::string(argv[2]) + (p3 ? "/display-p3.icc" : "/adobe-rgb.icc");
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f || std::fwrite(icc.data(), 1, icc.size(), f) != icc.size() || std::fclose(f) != 0) return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
