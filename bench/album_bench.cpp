// Albums: a 5,000-slide album with thumbnails opened as the program opens it, until its grid has
// painted, against reading the file's bytes and decoding its GIF pictures; a repaint of the grid for
// albums of 500 and 5,000 slides, which must cost the same (only the visible cells are drawn).
//
//   album_bench [benchmark options]    (QT_QPA_PLATFORM=offscreen)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>

#include "BenchImages.h"
#include "BenchSession.h"
#include "album/AlbumDoc.h"
#include "album/AlbumItem.h"
#include "album/AlbumView.h"
#include "graphic/DibDoc.h"
#include "image/ImagingLib.h"
#include "imaging/Imaging.h"
#include "imaging/codecs/pcodecs.h"
#include "platform/Memory.h"
#include "platform/ScriptedPrompt.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Frame.h"
#include "platform/docview/WinApp.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFormatBmp = 1;
constexpr int kDistinctPictures = 32;

std::string g_cacheDir;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// An album of `slides` slides, each with the thumbnail of one of a few photograph-like pictures, made
// once into the cache folder; the GIF bytes of those thumbnails beside it.
struct AlbumFixture {
  std::string path;
  std::vector<std::vector<uint8_t>> gifs;  // per slide, as stored
};

AlbumFixture MakeAlbum(int slides) {
  AlbumFixture f;
  f.path = g_cacheDir + "/album-" + std::to_string(slides) + ".alb";
  std::vector<std::string> sources;
  for (int i = 0; i < kDistinctPictures; ++i) {
    const std::string src = g_cacheDir + "/source-" + std::to_string(i) + ".bmp";
    struct stat st;
    if (::stat(src.c_str(), &st) != 0) {
      const imaging::Raster photo = bench::Photo(640 + 8 * i, 480, unsigned(i + 1));
      imaging::EncodeOptions opt;
      opt.format = kFormatBmp;
      imaging::Bytes bytes;
      if (imaging::FindWriter(kFormatBmp)->encode(photo, opt, &bytes) < 0) return {};
      FILE* out = std::fopen(src.c_str(), "wb");
      if (!out) return {};
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    sources.push_back(src);
  }
  std::vector<std::unique_ptr<CAlbumItem>> made;
  for (const std::string& src : sources) {
    auto item = std::make_unique<CAlbumItem>(src);
    if (!item->CreateThumbnail(src, kThumbWidth, kThumbHeight, TRUE)) return {};
    made.push_back(std::move(item));
  }
  std::vector<std::vector<uint8_t>> pictures;
  for (auto& item : made) {
    const int image = ImgLib::LoadFromDib(item->m_image.m_lpbi);
    std::vector<uint8_t> gif;
    if (image < 0 || ImgLib::EncodeToBuffer(image, 4, &gif) < 0) return {};
    ImgLib::Close(image);
    pictures.push_back(std::move(gif));
  }
  for (int i = 0; i < slides; ++i) f.gifs.push_back(pictures[size_t(i % kDistinctPictures)]);
  struct stat st;
  if (::stat(f.path.c_str(), &st) == 0 && st.st_size > 0) return f;
  CAlbumList list;
  for (int i = 0; i < slides; ++i) {
    const CAlbumItem& model = *made[size_t(i % kDistinctPictures)];
    auto* slide = new CAlbumItem(model.m_strPath);
    slide->m_strTitle = "Slide " + std::to_string(i + 1) + ".jpg";
    VorDIB copy;
    const size_t bytes = model.m_image.ImageSize();
    auto* block = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GHND, bytes));
    std::memcpy(block, model.m_image.m_lpbi, bytes);
    slide->m_image.Attach(block, TRUE);
    slide->m_bHasThumbnail = TRUE;
    slide->m_timeMade = model.m_timeMade;
    list.AddTail(slide);
  }
  std::string error;
  if (!WriteAlbumFile(f.path, list, &error)) return {};
  return f;
}

// The benchmark's program with the album type; no thumbnails made for added slides.
struct Session : BenchSession {
  Session() : BenchSession(res::IDR_ALBUMTYPE, RUNTIME_CLASS(CAlbumDoc), RUNTIME_CLASS(CAlbumMDIChild),
                           RUNTIME_CLASS(CAlbumView)) {
    settings.m_bAutoThumbnail = 0;
  }
  CAlbumView* Open(const std::string& path) {
    CDocument* doc = OpenFile(path);
    return doc ? dynamic_cast<CAlbumView*>(doc->GetFirstView()) : nullptr;
  }
};

Session* g_session = nullptr;

// The grid's visible part painted into an image, as the window system would have it painted.
void PaintInto(CAlbumView* view, QImage* target) {
  QWidget* vp = view->GetListBox()->viewport();
  if (target->size() != vp->size()) *target = QImage(vp->size(), QImage::Format_RGB32);
  vp->render(target);
}

// The reference: the file's bytes read, and every slide's GIF decoded from memory into a packed DIB.
double ReadAndDecode(const AlbumFixture& f) {
  const Clock::time_point start = Clock::now();
  const int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  ::fstat(fd, &st);
  std::vector<char> bytes(size_t(st.st_size));
  size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n <= 0) break;
    have += size_t(n);
  }
  ::close(fd);
  for (const std::vector<uint8_t>& gif : f.gifs) {
    const int image = ImgLib::LoadFromMemory(gif.data(), gif.size());
    HGLOBAL block = image < 0 ? nullptr : ImgLib::TakeDibAndClose(image);
    if (!block) return -1;
    GlobalFree(block);
  }
  benchmark::DoNotOptimize(bytes.data());
  return Seconds(start, Clock::now());
}

// File Open of the album: document, frame and view made by the template, the file read through the
// document's Serialize (every thumbnail decoded), the grid built and its first paint. The reference,
// run alternately, is reading the bytes and decoding the GIFs alone.
void BM_OpenAlbumToFirstPaint(benchmark::State& state) {
  const AlbumFixture f = MakeAlbum(int(state.range(0)));
  if (f.path.empty()) return state.SkipWithError("no album");
  double ours = 0, reference = 0;
  QImage target;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    CAlbumView* view = g_session->Open(f.path);
    if (!view) return state.SkipWithError("album did not open");
    PaintInto(view, &target);
    const double seconds = Seconds(start, Clock::now());
    state.SetIterationTime(seconds);
    ours += seconds;
    state.PauseTiming();
    g_session->CloseAll();
    const double ref = ReadAndDecode(f);
    if (ref < 0) return state.SkipWithError("reference failed");
    reference += ref;
    state.ResumeTiming();
  }
  const double n = double(std::max<int64_t>(1, state.iterations()));
  state.counters["ref_ms"] = reference * 1e3 / n;
  state.counters["ratio"] = reference > 0 ? ours / reference : 0;
  struct stat st;
  if (::stat(f.path.c_str(), &st) == 0) state.counters["file_MB"] = double(st.st_size) / 1e6;
}
BENCHMARK(BM_OpenAlbumToFirstPaint)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The album file read into a list alone, every thumbnail decoded: where an open's time goes.
void BM_ReadAlbumFile(benchmark::State& state) {
  const AlbumFixture f = MakeAlbum(int(state.range(0)));
  if (f.path.empty()) return state.SkipWithError("no album");
  for (auto _ : state) {
    CAlbumList list;
    std::string error;
    if (!ReadAlbumFile(f.path, &list, &error)) return state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_ReadAlbumFile)->Arg(5000)->Unit(benchmark::kMillisecond);

// A repaint of the visible grid, scrolled to the middle: the same cost whatever the album's length.
void BM_RepaintGrid(benchmark::State& state) {
  const AlbumFixture f = MakeAlbum(int(state.range(0)));
  if (f.path.empty()) return state.SkipWithError("no album");
  CAlbumView* view = g_session->Open(f.path);
  if (!view) return state.SkipWithError("album did not open");
  view->GetParentFrame()->showMaximized();
  QApplication::processEvents();
  CAlbumListBox* list = view->GetListBox();
  list->SetCaretIndex(list->GetCount() / 2, true);
  QApplication::processEvents();
  QImage target;
  for (auto _ : state) PaintInto(view, &target);
  state.counters["cells"] = double(target.width() / 104 + 1) * double(target.height() / 104);
  g_session->CloseAll();
}
BENCHMARK(BM_RepaintGrid)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

std::string DirectoryOf(const char* argv0) {
  const std::string self = argv0;
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? "." : self.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  res::InitResources();
  QApplication qt(argc, argv);
  g_cacheDir = DirectoryOf(argv[0]) + "/album";
  ::mkdir(g_cacheDir.c_str(), 0755);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    Session session;
    g_session = &session;
    benchmark::RunSpecifiedBenchmarks();
    g_session = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
