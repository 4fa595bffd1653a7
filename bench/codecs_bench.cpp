// Decode and encode of every format that has a writer, at camera size, from pictures made in memory.
// Encode times the codec alone; decode goes through LoadFromMemory as the program does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "BenchImages.h"
#include "imaging/Imaging.h"
#include "imaging/codecs/pcodecs.h"

namespace {

// One picture per depth, made once.
const imaging::Raster& Picture(int bits) {
  static std::map<int, imaging::Raster> made;
  auto it = made.find(bits);
  if (it == made.end()) {
    imaging::Raster r = bits == 24 ? bench::Photo(bench::kPhotoWidth, bench::kPhotoHeight)
                                   : bench::PaletteImage(bench::kPhotoWidth, bench::kPhotoHeight, bits);
    it = made.emplace(bits, std::move(r)).first;
  }
  return it->second;
}

int EncodeTo(int format, const imaging::Raster& image, imaging::Bytes* out) {
  const imaging::Writer* w = imaging::FindWriter(format);
  if (!w) return imaging::kErrFormat;
  imaging::EncodeOptions opt;
  opt.format = format;
  opt.jpegQuality = 90;
  out->clear();
  return w->encode(image, opt, out);
}

void SetCounters(benchmark::State& state, const imaging::Raster& image, size_t fileBytes) {
  const double pixels = double(image.width()) * image.height();
  state.counters["Mpx"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_MB"] = double(fileBytes) / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.imageBytes()));
}

void Encode(benchmark::State& state, int format, int bits) {
  const imaging::Raster& image = Picture(bits);
  imaging::Bytes out;
  for (auto _ : state) {
    if (int s = EncodeTo(format, image, &out); s < 0) {
      state.SkipWithError(("encode failed: " + std::to_string(s)).c_str());
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state, image, out.size());
}

// Full decode, or to a thumbnail box when (tw, th) is given.
void Decode(benchmark::State& state, int format, int bits, int tw, int th) {
  const imaging::Raster& image = Picture(bits);
  imaging::Bytes file;
  if (int s = EncodeTo(format, image, &file); s < 0) {
    state.SkipWithError(("encode failed: " + std::to_string(s)).c_str());
    return;
  }
  imaging::SetLoadTargetSize(tw, th);
  for (auto _ : state) {
    const imaging::Handle h = imaging::LoadFromMemory(file.data(), file.size());
    if (h < 0) {
      state.SkipWithError(("decode failed: " + std::to_string(h)).c_str());
      break;
    }
    imaging::CloseImage(h);
  }
  imaging::SetLoadTargetSize(0, 0);
  SetCounters(state, image, file.size());
}

// Registers every format id that has a writer, at each depth it stores (16 bits is not a save depth).
int RegisterAll() {
  int registered = 0;
  for (int format = 0; format <= imaging::kFormatLast; ++format) {
    const imaging::FormatInfo* info = imaging::FindFormat(format);
    if (!info || !imaging::FindWriter(format)) continue;
    for (int bits : {1, 4, 8, 24}) {
      if (!imaging::CanWrite(format, bits)) continue;
      const std::string tag = std::string(info->name) + "/" + std::to_string(bits);
      benchmark::RegisterBenchmark(("Encode/" + tag).c_str(), Encode, format, bits)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Decode/" + tag).c_str(), Decode, format, bits, 0, 0)
          ->Unit(benchmark::kMillisecond);
      if (bits == 24)
        benchmark::RegisterBenchmark(("DecodeTo78x58/" + tag).c_str(), Decode, format, bits, 78, 58)
            ->Unit(benchmark::kMillisecond);
      ++registered;
    }
  }
  return registered;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (RegisterAll() == 0) {
    std::fprintf(stderr, "codecs_bench: no writable format registered\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
