// Desktop capture into a new graphic document on the X server of $DISPLAY (bench/capture_compare starts
// a 1920x1080 Xvfb for it): through MIT-SHM and through plain GetImage. `capture_bench --once N` captures
// N times and exits, the whole-command row beside `import` and `xwd`.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "capture/Capture.h"
#include "capture/XScreen.h"
#include "graphic/DibDoc.h"
#include "platform/Strings.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/WinApp.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

namespace {

std::unique_ptr<CWinApp> g_app;
CAppSettings g_settings;

bool CaptureOnce() {
  const bool ok = Capture(res::ID_CAPTURE_DESKTOP, nullptr, FALSE, FALSE);
  g_app->CloseAllDocuments(true);
  return ok;
}

void BM_DesktopIntoNewDocument(benchmark::State& state) {
  capture::CXScreen::UseSharedMemory(state.range(0) != 0);
  if (!capture::CXScreen::Instance()) {
    state.SkipWithError("no X server");
    return;
  }
  const SIZE s = capture::CXScreen::Instance()->ScreenSize();
  state.SetLabel(std::to_string(s.cx) + "x" + std::to_string(s.cy) + (state.range(0) ? " shm" : " GetImage"));
  for (auto _ : state)
    if (!CaptureOnce()) state.SkipWithError("capture failed");
  state.counters["Mpx"] = benchmark::Counter(double(s.cx) * s.cy * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DesktopIntoNewDocument)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  res::InitResources();
  QApplication qt(argc, argv);
  g_app = std::make_unique<CWinApp>();
  g_app->AddDocTemplate(new CMultiDocTemplate(res::IDR_GRAPHICTYPE, LoadString(res::IDR_GRAPHICTYPE),
                                              RUNTIME_CLASS(CDibDoc), nullptr, nullptr));
  CDibDoc::SetEnvironment(&g_settings, nullptr);
  int code = 0;
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
    for (int i = std::atoi(argv[2]); i > 0 && code == 0; --i) code = CaptureOnce() ? 0 : 1;
  } else {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  g_app.reset();
  return code;
}
