// Graphic documents: a camera JPEG opened as the program opens it, until its view has painted,
// against the decode alone; a repaint at 100 % of a fixed window for a large and a small image; an
// undo snapshot against writing the same bytes to a file in the same scratch folder.
//
//   document_bench [benchmark options]    the benchmarks (QT_QPA_PLATFORM=offscreen)
//   document_bench --view [FILE]          opens FILE in a view, paints it and ends: what
//                                         bench/document_memory measures; without FILE an empty start
//   document_bench --picture              prints the path of the 24-megapixel JPEG, made if missing
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMdiArea>
#include <QScrollBar>

#include "BenchImages.h"
#include "BenchSession.h"
#include "display/DibImageView.h"
#include "display/DibMDIChild.h"
#include "graphic/DibDoc.h"
#include "graphic/PictureAhead.h"
#include "graphic/PictureFolder.h"
#include "graphic/UndoStore.h"
#include "image/ImagingLib.h"
#include "imaging/Imaging.h"
#include "imaging/codecs/pcodecs.h"
#include "platform/Memory.h"
#include "platform/ScratchStorage.h"
#include "platform/ScriptedPrompt.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Frame.h"
#include "platform/docview/WinApp.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

namespace {

using Clock = std::chrono::steady_clock;

// A 1-megapixel picture of the camera's aspect, still larger than the repainted window.
constexpr int kSmallWidth = 1224, kSmallHeight = 816;
constexpr int kWindowWidth = 1024, kWindowHeight = 768;

std::string g_cacheDir;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A photograph-like JPEG (quality 90, 4:2:0, baseline) of the size, made once into the cache folder.
std::string PhotoJpeg(int width, int height) {
  const std::string path = g_cacheDir + "/photo-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
  return bench::WritePhotoJpeg(path, width, height) ? path : std::string();
}

// Counts the paint events that reach graphic views (their scrolled viewports), so a benchmark can tell
// that a view really painted.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      for (QObject* o = target->parent(); o; o = o->parent())
        if (auto* view = dynamic_cast<CDibImageView*>(o)) {
          if (view->Viewport() == target) ++paints;
          break;
        }
    return false;
  }
};

// The benchmark's program with the graphic type, and the scratch storage for undo.
struct Session : BenchSession {
  std::unique_ptr<CScratchStorage> scratch = CScratchStorage::Create();
  Session() : BenchSession(res::IDR_GRAPHICTYPE, RUNTIME_CLASS(CDibDoc), RUNTIME_CLASS(CDibMDIChild),
                           RUNTIME_CLASS(CDibImageView)) {
    CDibDoc::SetEnvironment(&settings, scratch.get());  // the base set it without storage, made after it
  }
  CDibDoc* Open(const std::string& path) { return dynamic_cast<CDibDoc*>(OpenFile(path)); }
  static CDibImageView* ViewOf(CDibDoc* doc) {
    for (CView* v : doc->GetViews())
      if (auto* view = dynamic_cast<CDibImageView*>(v)) return view;
    return nullptr;
  }
};

Session* g_session = nullptr;

// The view's visible part painted into an image, as the window system would have it painted.
int PaintInto(CDibImageView* view, QImage* target) {
  QWidget* vp = view->Viewport();
  if (target->size() != vp->size()) *target = QImage(vp->size(), QImage::Format_RGB32);
  PaintCounter counter;
  vp->installEventFilter(&counter);
  vp->render(target);
  vp->removeEventFilter(&counter);
  return counter.paints;
}

// The view painted on screen after an open: the paint the event loop delivered, else one asked for now.
bool PaintedOnScreen(CDibImageView* view, PaintCounter* counter) {
  if (counter->paints == 0) view->Viewport()->repaint();
  return counter->paints > 0;
}

void SetImageCounters(benchmark::State& state, int width, int height) {
  state.counters["Mpx"] = benchmark::Counter(double(width) * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Ours and the reference, run alternately in every iteration so that a busy or throttled machine slows
// both alike: the iteration time is ours; the reference's mean and ours/reference go to the counters.
struct Pair {
  double ours = 0, reference = 0;
  void Report(benchmark::State& state) const {
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["ref_ms"] = reference * 1e3 / n;
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
  }
};

// --- Opening ---------------------------------------------------------------------------------------

// The decode alone, as the document's read does it: the library decodes the file and its block is
// taken over. Seconds, or a negative value on failure.
double DecodeOnce(const std::string& path) {
  const Clock::time_point start = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int image = fd < 0 ? -1 : ImgLib::LoadFromFile(fd, 0);
  HGLOBAL block = image < 0 ? nullptr : ImgLib::TakeDibAndClose(image);
  if (fd >= 0) ::close(fd);
  const double seconds = Seconds(start, Clock::now());
  if (!block) return -1;
  GlobalFree(block);
  return seconds;
}

// File Open of a camera JPEG: document, frame and view made by the template, the file read through the
// document's Serialize, the display bitmap built, the frame fitted, and the view's first paint by the
// event loop. The reference is the decode alone.
void BM_OpenToFirstPaint(benchmark::State& state) {
  const std::string path = PhotoJpeg(bench::kPhotoWidth, bench::kPhotoHeight);
  if (path.empty()) return state.SkipWithError("no picture");
  PaintCounter counter;
  qApp->installEventFilter(&counter);
  Pair pair;
  int asked = 0;
  for (auto _ : state) {
    const double decode = DecodeOnce(path);
    counter.paints = 0;
    const Clock::time_point start = Clock::now();
    CDibDoc* doc = g_session->Open(path);
    CDibImageView* view = doc ? Session::ViewOf(doc) : nullptr;
    if (view && counter.paints == 0) ++asked;
    const bool painted = view && PaintedOnScreen(view, &counter);
    const double open = Seconds(start, Clock::now());
    state.SetIterationTime(open);
    if (decode < 0 || !painted || doc->m_dib.Width() != bench::kPhotoWidth) {
      qApp->removeEventFilter(&counter);
      return state.SkipWithError("decode or open failed");
    }
    pair.ours += open;
    pair.reference += decode;
    g_session->CloseAll();
  }
  qApp->removeEventFilter(&counter);
  pair.Report(state);
  // Opens after which the event loop had not painted the view by itself, so it was asked to.
  state.counters["asked_paints"] = asked;
  SetImageCounters(state, bench::kPhotoWidth, bench::kPhotoHeight);
}

// One part of the open on its own: the display bitmap of the decoded picture.
void BM_RefreshDisplay(benchmark::State& state) {
  const std::string path = PhotoJpeg(bench::kPhotoWidth, bench::kPhotoHeight);
  CDibDoc doc;
  if (path.empty() || !doc.OnOpenDocument(path)) return state.SkipWithError("read failed");
  for (auto _ : state) {
    doc.m_bitmap.DeleteObject();
    const Clock::time_point start = Clock::now();
    const BOOL ok = doc.RefreshDisplay();
    state.SetIterationTime(Seconds(start, Clock::now()));
    if (!ok) return state.SkipWithError("no display bitmap");
  }
  SetImageCounters(state, bench::kPhotoWidth, bench::kPhotoHeight);
}

// --- Repainting ------------------------------------------------------------------------------------

// A graphic opened in its frame, the frame grown until the viewport has the window size, scrolled to
// the middle of the image. Null when that cannot be had.
CDibImageView* OpenInWindow(int width, int height) {
  const std::string path = PhotoJpeg(width, height);
  CDibDoc* doc = path.empty() ? nullptr : g_session->Open(path);
  CDibImageView* view = doc ? Session::ViewOf(doc) : nullptr;
  auto* frame = view ? dynamic_cast<CMDIChildWnd*>(view->GetParentFrame()) : nullptr;
  if (!frame) return nullptr;
  QWidget* vp = view->Viewport();
  const QSize window(kWindowWidth, kWindowHeight);
  // Borders and scroll bars vary by style: measure and correct.
  for (int i = 0; i < 3 && vp->size() != window; ++i) {
    frame->resize(frame->size() + window - vp->size());
    QApplication::processEvents();
  }
  if (vp->size() != window) return nullptr;
  for (QScrollBar* bar : view->findChildren<QScrollBar*>())
    bar->setValue(bar->orientation() == Qt::Horizontal ? (width - kWindowWidth) / 2 : (height - kWindowHeight) / 2);
  QApplication::processEvents();
  return view;
}

// A repaint of the 1024 x 768 window at 100 % for a 24-megapixel image; the reference is the same for a
// 1-megapixel one (1224 x 816, still larger than the window).
void BM_Repaint100(benchmark::State& state) {
  CDibImageView* large = OpenInWindow(bench::kPhotoWidth, bench::kPhotoHeight);
  CDibImageView* small = large ? OpenInWindow(kSmallWidth, kSmallHeight) : nullptr;
  if (!small) {
    g_session->CloseAll();
    return state.SkipWithError("no view at the window size");
  }
  QImage shownLarge(kWindowWidth, kWindowHeight, QImage::Format_RGB32);
  QImage shownSmall(kWindowWidth, kWindowHeight, QImage::Format_RGB32);
  Pair pair;
  int paints = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    paints += PaintInto(small, &shownSmall);
    const double reference = Seconds(start, Clock::now());
    start = Clock::now();
    paints += PaintInto(large, &shownLarge);
    const double ours = Seconds(start, Clock::now());
    state.SetIterationTime(ours);
    pair.ours += ours;
    pair.reference += reference;
    benchmark::DoNotOptimize(shownLarge.constBits());
    benchmark::DoNotOptimize(shownSmall.constBits());
  }
  g_session->CloseAll();
  if (paints < 2 * int(state.iterations())) return state.SkipWithError("a view did not paint");
  pair.Report(state);
  SetImageCounters(state, kWindowWidth, kWindowHeight);
}

// --- Undo snapshots --------------------------------------------------------------------------------

// A document holding a 24-bit camera picture, with its undo store in the scratch storage.
std::unique_ptr<CDibDoc> PhotoDocument() {
  auto doc = std::make_unique<CDibDoc>();
  HGLOBAL block = ImgLib::TakeDibAndClose(imaging::AdoptRaster(bench::Photo(bench::kPhotoWidth, bench::kPhotoHeight)));
  if (!block) return nullptr;
  doc->m_dib.Attach(static_cast<BITMAPINFOHEADER*>(GlobalLock(block)), TRUE);
  return doc;
}

DWORD PackedSize(const BITMAPINFOHEADER* bi) {
  return DWORD(bi->biSize + DIBPaletteSize(bi) + DIBRowBytes(bi) * DWORD(std::abs(bi->biHeight)));
}

// The same bytes written to a new file in the same scratch folder: create, write, close, no sync (the
// store does not sync either). Seconds, or a negative value on failure.
double WriteOnce(const std::string& path, const char* data, size_t size) {
  const Clock::time_point start = Clock::now();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  size_t done = 0;
  while (fd >= 0 && done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  if (fd >= 0) ::close(fd);
  const double seconds = Seconds(start, Clock::now());
  ::unlink(path.c_str());
  return done == size ? seconds : -1;
}

// PushUndo of a 24-megapixel 24-bit image; the reference is writing its bytes to a file.
void BM_PushUndo(benchmark::State& state) {
  std::unique_ptr<CDibDoc> doc = PhotoDocument();
  if (!doc || !doc->GetUndoStore()) return state.SkipWithError("no document or no undo store");
  const std::string plain = doc->GetUndoStore()->GetStorage()->GetPath() + "/plain";
  const auto* data = reinterpret_cast<const char*>(doc->m_dib.m_lpbi);
  const size_t size = PackedSize(doc->m_dib.m_lpbi);
  Pair pair;
  for (auto _ : state) {
    const double write = WriteOnce(plain, data, size);
    const Clock::time_point start = Clock::now();
    const BOOL ok = doc->PushUndo();
    const double push = Seconds(start, Clock::now());
    state.SetIterationTime(push);
    if (!ok || write < 0) return state.SkipWithError("push or write failed");
    doc->GetUndoStore()->Clear();
    pair.ours += push;
    pair.reference += write;
  }
  pair.Report(state);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// --- Stepping through a folder --------------------------------------------------------------------

// Next Picture in a folder of camera JPEGs, from the command to the view's paint, with the picture
// decoded ahead while the previous one was looked at (the wait for it is outside the timing). The
// reference is a cold File Open of the same picture to its first paint.
void BM_StepToNextPicture(benchmark::State& state) {
  const std::string photo = PhotoJpeg(bench::kPhotoWidth, bench::kPhotoHeight);
  if (photo.empty()) return state.SkipWithError("no picture");
  const std::string folder = g_cacheDir + "/step";
  ::mkdir(folder.c_str(), 0755);
  constexpr int kPictures = 6;
  for (int i = 1; i <= kPictures; ++i) {
    const std::string name = folder + "/" + std::to_string(i) + ".jpg";
    struct stat st;
    if (::stat(name.c_str(), &st) != 0 && ::link(photo.c_str(), name.c_str()) != 0)
      return state.SkipWithError("cannot fill the folder");
  }
  PaintCounter counter;
  qApp->installEventFilter(&counter);
  Pair pair;
  CDibDoc* doc = g_session->Open(folder + "/1.jpg");
  if (!doc) return state.SkipWithError("open failed");
  const auto prime = [&] {
    // From the first picture one untimed step, so that the next one is being decoded ahead.
    doc->StepPicture(CPictureFolder::kFirst);
    doc->StepPicture(CPictureFolder::kNext);
  };
  prime();
  for (auto _ : state) {
    if (doc->GetPictureAhead()->Pending().empty()) prime();
    while (!doc->GetPictureAhead()->PendingReady()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CDibImageView* view = Session::ViewOf(doc);
    counter.paints = 0;
    const Clock::time_point start = Clock::now();
    const BOOL stepped = view->IsEnabled(res::ID_VIEW_NEXT_PICTURE) && view->Route(res::ID_VIEW_NEXT_PICTURE);
    QApplication::processEvents();
    const bool painted = PaintedOnScreen(view, &counter);
    const double step = Seconds(start, Clock::now());
    state.SetIterationTime(step);
    if (!stepped || !painted || doc->m_dib.Width() != bench::kPhotoWidth) {
      qApp->removeEventFilter(&counter);
      return state.SkipWithError("step failed");
    }
    // The reference: the same picture opened cold in a window of its own.
    state.PauseTiming();
    counter.paints = 0;
    const Clock::time_point cold = Clock::now();
    CDibDoc* opened = g_session->Open(photo);
    const bool coldPainted = opened && PaintedOnScreen(Session::ViewOf(opened), &counter);
    pair.reference += Seconds(cold, Clock::now());
    pair.ours += step;
    // Its one window closed: the document goes with it.
    if (CDibImageView* v = opened ? Session::ViewOf(opened) : nullptr)
      if (CMDIChildWnd* f = v->GetParentFrame()) f->DestroyWindow();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
    if (!coldPainted) return state.SkipWithError("cold open failed");
  }
  qApp->removeEventFilter(&counter);
  pair.Report(state);
  g_session->CloseAll();
  SetImageCounters(state, bench::kPhotoWidth, bench::kPhotoHeight);
}

void RegisterAll() {
  const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  add("Open/ToFirstPaint_vs_Decode/JPEG_24Mpx", BM_OpenToFirstPaint);
  add("Open/RefreshDisplay/24bit_24Mpx", BM_RefreshDisplay);
  add("Repaint100/1024x768_24Mpx_vs_1Mpx", BM_Repaint100);
  add("Undo/PushUndo_vs_WriteFile/24bit_24Mpx", BM_PushUndo);
  add("Step/NextPictureDecodedAhead_vs_ColdOpen/JPEG_24Mpx", BM_StepToNextPicture);
}

// --view [FILE]: the program's state while a graphic is on screen, for the peak-memory figure.
int ViewOnce(int argc, char** argv) {
  Session session;
  if (argc > 2) {
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    CDibDoc* doc = session.Open(argv[2]);
    CDibImageView* view = doc ? Session::ViewOf(doc) : nullptr;
    const bool painted = view && PaintedOnScreen(view, &counter);
    qApp->removeEventFilter(&counter);
    if (!painted) {
      std::fprintf(stderr, "document_bench: could not open and paint %s\n", argv[2]);
      for (const CScriptedPrompt::Question& q : session.prompts.Questions()) std::fprintf(stderr, "%s\n", q.text.c_str());
      return 1;
    }
    std::printf("%dx%d, %d bits\n", doc->m_dib.Width(), doc->m_dib.Height(), doc->m_dib.BitCount());
  }
  return 0;
}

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
  if (argc > 1 && std::strcmp(argv[1], "--view") == 0) return ViewOnce(argc, argv);

  g_cacheDir = DirectoryOf(argv[0]) + "/document";
  ::mkdir(g_cacheDir.c_str(), 0755);
  if (argc > 1 && std::strcmp(argv[1], "--picture") == 0) {
    const std::string path = PhotoJpeg(bench::kPhotoWidth, bench::kPhotoHeight);
    if (path.empty()) return 1;
    std::printf("%s\n", path.c_str());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  {
    Session session;
    g_session = &session;
    benchmark::RunSpecifiedBenchmarks();
    g_session = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
