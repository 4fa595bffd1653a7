// The album jobs' pieces on one 24-megapixel photograph: the thumbnail of a JPEG, its whole decode, and
// the common palette's octree over its pixels. Two helper modes serve bench/batch_compare:
//
//   batch_bench --make-photos DIR N   N different photographs DIR/photo000.jpg ... (skips those there)
//   batch_bench --decode FILE...      reads each file whole, one after another (the palette job's reads)
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchImages.h"
#include "album/AlbumItem.h"
#include "batch/OctreeQuantizer.h"
#include "image/VorDIBXIO.h"
#include "platform/Memory.h"
#include "res/StringTable.h"

namespace {

std::string g_photo;  // one photograph, made in the build's bench folder

std::string PhotoPath(const std::string& dir, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "/photo%03d.jpg", i);
  return dir + name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Photographs with different seeds, made on every core.
int MakePhotos(const std::string& dir, int count) {
  ::mkdir(dir.c_str(), 0755);
  std::atomic<int> next{0}, failed{0};
  std::vector<std::thread> threads;
  const int n = int(std::max(1u, std::thread::hardware_concurrency()));
  for (int t = 0; t < n; ++t)
    threads.emplace_back([&] {
      for (int i; (i = next++) < count;) {
        const std::string path = PhotoPath(dir, i);
        if (!Exists(path) && !bench::WritePhotoJpeg(path, bench::kPhotoWidth, bench::kPhotoHeight, unsigned(i + 1)))
          ++failed;
      }
    });
  for (std::thread& t : threads) t.join();
  return failed ? 1 : 0;
}

int DecodeAll(int argc, char** argv) {
  int failed = 0;
  for (int i = 0; i < argc; ++i) {
    VorDIBXIO image;
    if (!image.ReadFile(argv[i])) ++failed;
  }
  return failed ? 1 : 0;
}

void BM_Thumbnail(benchmark::State& state) {
  for (auto _ : state) {
    CThumbnailPicture made;
    if (!CThumbNail::BuildThumbnail(g_photo, kThumbWidth, kThumbHeight, TRUE, &made))
      state.SkipWithError("no thumbnail");
    FreeDIB(made.picture);
  }
}

void BM_DecodeWhole(benchmark::State& state) {
  for (auto _ : state) {
    VorDIBXIO image;
    if (!image.ReadFile(g_photo)) state.SkipWithError("no decode");
    benchmark::DoNotOptimize(image.m_lpbi);
  }
  state.counters["Mpx"] = benchmark::Counter(double(bench::kPhotoWidth) * bench::kPhotoHeight * 1e-6,
                                             benchmark::Counter::kIsIterationInvariantRate);
}

// The colours of the decoded photograph into a tree, as each step of a common-palette job adds them.
void BM_OctreeAddImage(benchmark::State& state) {
  VorDIBXIO image;
  if (!image.ReadFile(g_photo)) {
    state.SkipWithError("no decode");
    return;
  }
  for (auto _ : state) {
    CDibQuantizer q;
    q.StartTree();
    q.AddImage(image.m_lpbi, TRUE);
    benchmark::DoNotOptimize(q.LeafCount());
  }
  state.counters["Mpx"] = benchmark::Counter(double(bench::kPhotoWidth) * bench::kPhotoHeight * 1e-6,
                                             benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Thumbnail)->Name("Batch/Thumbnail78x58/Jpeg24MP")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWhole)->Name("Batch/DecodeWhole/Jpeg24MP")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreeAddImage)->Name("Batch/OctreeAddImage/24MP")->Unit(benchmark::kMillisecond);

std::string DirectoryOf(const char* argv0) {
  const std::string self = argv0;
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? "." : self.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  res::InitResources();
  if (argc == 4 && std::strcmp(argv[1], "--make-photos") == 0) return MakePhotos(argv[2], std::atoi(argv[3]));
  if (argc >= 2 && std::strcmp(argv[1], "--decode") == 0) return DecodeAll(argc - 2, argv + 2);
  const std::string dir = DirectoryOf(argv[0]) + "/batch";
  if (MakePhotos(dir, 1) != 0) return 1;
  g_photo = PhotoPath(dir, 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
