// The full-screen window: layout, the plain copy, and the transitions drawn frame by frame from the
// library's reveal geometry.
#include "display/FullScreenWnd.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <chrono>

#include "image/ImagingLib.h"
#include "image/VorDIB.h"
#include "image/VorPalette.h"
#include "imaging/Transitions.h"
#include "platform/Gdi.h"
#include "settings/AppSettings.h"

// Covers a screen with one image, drawn in one stretch or revealed in steps. New images, a resize
// or an exposure stop the running animation and set m_bRestart; the next paint that has a bitmap
// then calls BeginRun, which fixes the layout and works out the rectangles of each frame. From
// there a ticker adds one frame at a time to m_revealed and repaints just that part, while
// paintEvent draws the source only where it is revealed. A run that gets to its end queues
// OnTransitionDone, and an untaken key or the left button closes the window.
QRect ComputeFullScreenLayout(int mode, int imageW, int imageH, int screenW, int screenH) {
  // An image too large in either direction is fitted whatever the mode, so the default case never
  // gets a negative offset. On a 1920 x 1080 screen an 800 x 600 image is centred at (560, 240),
  // while a 2000 x 500 one goes to ScaleToFit.
  if (imageW > screenW || imageH > screenH) mode = kFitToView;
  switch (mode) {
    case kFitToView: {
      RECT r{};
      ScaleToFit(&r, imageW, imageH, screenW, screenH);
      return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    case kStretchToFit: return QRect(0, 0, screenW, screenH);
    default:
      return QRect(imageW < screenW ? (screenW - imageW) / 2 : 0, imageH < screenH ? (screenH - imageH) / 2 : 0, imageW,
                   imageH);
  }
}

namespace {

QScreen* ScreenFor(QWidget* parent) {
  if (parent)
    if (QScreen* s = parent->window()->screen()) return s;
  if (QScreen* s = QGuiApplication::screenAt(QCursor::pos())) return s;
  return QGuiApplication::primaryScreen();
}

QColor ToColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

CFullScreenWnd::CFullScreenWnd() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_makeTicker(MakeQtTicker) {
  // Closing deletes the window, so it must live on the heap, and a pointer kept to it goes stale
  // after DestroyWindow.
  setAttribute(Qt::WA_DeleteOnClose);
  // Every pixel is painted here: background, then the image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  if (QScreen* s = QGuiApplication::primaryScreen()) m_screen = s->geometry();
}

CFullScreenWnd::~CFullScreenWnd() {
  StopAnimation();
  ReleaseImages();
}

BOOL CFullScreenWnd::Create(const std::string& title, QWidget* parent, UINT) {
  if (!CreateHidden(title, parent)) return FALSE;
  show();
  return TRUE;
}

BOOL CFullScreenWnd::CreateHidden(const std::string& title, QWidget* parent) {
  setWindowTitle(QString::fromStdString(title));
  // The flags are passed again because setParent without them would turn the window into an
  // embedded child.
  if (parent) {
    // An owned top-level window: above its owner, deleted with it.
    setParent(parent->window(), windowFlags());
  }
  QScreen* screen = ScreenFor(parent);
  if (!screen) return FALSE;
  m_screen = screen->geometry();
  // The native window must exist before the handle is asked for: the handle takes the screen and
  // carries the filter that sees Expose events.
  create();
  QWindow* handle = windowHandle();
  if (!handle) return FALSE;
  handle->setScreen(screen);
  handle->installEventFilter(this);
  setGeometry(m_screen);
  setWindowState(Qt::WindowFullScreen);
  m_random.seed(unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
  return TRUE;
}

// With m_bOwnImages set, the previous objects not handed in again are deleted here; otherwise the
// caller keeps them alive while the window can paint them.
void CFullScreenWnd::SetImages(VorDIB* image, CBitmap* bitmap, VorPalette* palette) {
  // An object handed in again is kept, not deleted under the caller.
  if (m_pImage == image) m_pImage = nullptr;
  if (m_pBitmap == bitmap) m_pBitmap = nullptr;
  if (m_pPalette == palette) m_pPalette = nullptr;
  ReleaseImages();
  m_pImage = image;
  m_pBitmap = bitmap;
  m_pPalette = palette;
  Invalidate();
}

void CFullScreenWnd::ReleaseImages() {
  StopAnimation();
  m_source = QImage();
  if (m_bOwnImages) {
    delete m_pBitmap;
    delete m_pImage;
    delete m_pPalette;
  }
  m_pBitmap = nullptr;
  m_pImage = nullptr;
  m_pPalette = nullptr;
  m_bRestart = true;
}

// The image's size decides the layout and the bitmap's is used only without an image, so a bitmap
// of another size is scaled to the image's rectangle. With neither, the size is 0 x 0.
QRect CFullScreenWnd::ComputeLayout() const {
  int w = 0, h = 0;
  if (m_pImage && !m_pImage->IsEmpty()) {
    w = m_pImage->Width();
    h = m_pImage->Height();
  } else if (m_pBitmap && !m_pBitmap->IsNull()) {
    w = m_pBitmap->Image().width();
    h = m_pBitmap->Image().height();
  }
  return ComputeFullScreenLayout(m_nLayoutMode, w, h, m_screen.width(), m_screen.height());
}

bool CFullScreenWnd::IsAnimating() const { return m_animation && m_animation->IsActive(); }

void CFullScreenWnd::Invalidate() {
  m_bRestart = true;
  StopAnimation();
  update();
}

std::unique_ptr<CTicker> CFullScreenWnd::MakeTicker() const { return m_makeTicker ? m_makeTicker() : MakeQtTicker(); }

// The flag makes a further key or button release do nothing while the closed window waits for its
// deletion.
void CFullScreenWnd::DestroyWindow() {
  if (m_bClosing) return;
  m_bClosing = true;
  StopAnimation();
  close();
}

void CFullScreenWnd::StopAnimation() {
  if (m_animation) m_animation->Stop();
}

// Needs a bitmap that is not null, which paintEvent checks first. Clearing m_bRestart lets the
// following paints continue this run instead of beginning another.
void CFullScreenWnd::BeginRun() {
  StopAnimation();
  m_bRestart = false;
  m_frames.clear();
  m_nextFrame = 0;
  m_revealed = QRegion();
  m_source = QImage();
  m_layout = ComputeLayout();
  const QImage& bitmap = m_pBitmap->Image();

  int effect = m_nEffect;
  m_bPlain = effect <= kEffectNone || effect > kEffectRandom || (effect == kEffectLeftWipe && m_layout.width() < kLeftWipeMinWidth);
  if (m_bPlain) {
    m_shownEffect = kEffectNone;
    FinishRun();
    return;
  }
  // The remainder is 0 to 9, so the effect is 1 to 10: a draw of 27 gives 8. Each run draws again.
  if (effect == kEffectRandom) effect = 1 + int(m_random() % 10u);
  m_shownEffect = effect;

  // The transition draws its source at the source's own size: the bitmap itself when the widths
  // agree, else a copy scaled to the drawn size.
  if (m_layout.width() == bitmap.width() || m_layout.height() == 0)
    m_source = bitmap;
  else
    m_source = bitmap.scaled(m_layout.width(), m_layout.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (m_source.isNull()) {  // no copy: only the background shows
    FinishRun();
    return;
  }
  m_at = m_layout.topLeft();

  std::vector<std::vector<imaging::Rect>> frames;
  // Without frames the whole source counts as revealed at once, and the run still reports its end.
  if (ImgLib::TransitionFrames(effect, m_source.width(), m_source.height(), &frames) <= 0) {
    m_revealed = QRect(m_at, m_source.size());
    FinishRun();
    return;
  }
  m_frames.reserve(frames.size());
  // Frames come as edges in source pixels and are kept as position and size in window pixels. With
  // m_at at (560, 240), the edges 0, 0, 10, 600 become a 10 x 600 rectangle at (560, 240).
  for (const auto& rects : frames) {
    std::vector<QRect> out;
    out.reserve(rects.size());
    for (const imaging::Rect& r : rects)
      out.emplace_back(m_at.x() + r.left, m_at.y() + r.top, r.right - r.left, r.bottom - r.top);
    m_frames.push_back(std::move(out));
  }
  // The first frame shows with this paint; the animation asks for the others.
  for (const QRect& r : m_frames[0]) m_revealed += r;
  m_nextFrame = 1;
  if (m_nextFrame < m_frames.size()) {
    // One ticker serves all later runs; its handler reads the current m_frames and m_nextFrame.
    if (!m_animation) {
      m_animation = MakeTicker();
      m_animation->SetHandler([this] { NextFrame(); });
    }
    m_animation->Start(imaging::TransitionFrameMs());
  } else {
    FinishRun();
  }
}

void CFullScreenWnd::FinishRun() {
  // Never from inside the paint that began the run.
  QMetaObject::invokeMethod(this, [this] { OnTransitionDone(); }, Qt::QueuedConnection);
}

// With three frames, BeginRun shows the first and two ticks show the rest; the second tick raises
// m_nextFrame to 3, stops the ticker and ends the run.
void CFullScreenWnd::NextFrame() {
  if (m_nextFrame >= m_frames.size()) {
    StopAnimation();
    return;
  }
  QRegion added;
  for (const QRect& r : m_frames[m_nextFrame]) added += r;
  ++m_nextFrame;
  m_revealed += added;
  update(added);
  if (m_nextFrame >= m_frames.size()) {
    StopAnimation();
    FinishRun();
  }
}

void CFullScreenWnd::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRegion region = event->region();
  // The background first, as an erase would.
  const QColor background = ToColor(m_crBackground);
  for (const QRect& r : region) painter.fillRect(r, background);
  // m_bRestart stays set here, so the effect still plays once a bitmap arrives.
  if (!m_pBitmap || m_pBitmap->IsNull()) return;
  if (m_bRestart) BeginRun();

  CDC dc(&painter);
  CPalette* old = dc.SelectPalette(m_pPalette, FALSE);
  dc.RealizePalette();
  if (m_bPlain) {
    const int oldMode = dc.SetStretchBltMode(COLORONCOLOR);
    const QImage& bitmap = m_pBitmap->Image();
    dc.StretchBitmap(*m_pBitmap, m_layout.x(), m_layout.y(), m_layout.width(), m_layout.height(), 0, 0, bitmap.width(),
                     bitmap.height());
    dc.SetStretchBltMode(oldMode);
  } else if (!m_source.isNull()) {
    // Only what the run has revealed so far, and of that only what this paint covers.
    for (const QRect& r : m_revealed.intersected(region)) painter.drawImage(r, m_source, r.translated(-m_at));
  }
  // The painter's previous palette goes back before the CDC is destroyed.
  dc.SelectPalette(old, TRUE);
}

void CFullScreenWnd::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setFocus(Qt::ActiveWindowFocusReason);
  // Asked once the platform window is mapped; asked from inside the show it can be ignored.
  QMetaObject::invokeMethod(this, [this] {
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
  }, Qt::QueuedConnection);
}

// A handler returning true has taken the key and the window stays open; any other key closes it.
void CFullScreenWnd::keyReleaseEvent(QKeyEvent* event) {
  QWidget::keyReleaseEvent(event);
  if (m_onKey && !IsClosing() && m_onKey(event->key(), event->modifiers())) return;
  DestroyWindow();
}

void CFullScreenWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) DestroyWindow();
}

void CFullScreenWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Invalidate();
}

// Also reached when the system closes the window, so the flag is set here too.
void CFullScreenWnd::closeEvent(QCloseEvent* event) {
  m_bClosing = true;
  StopAnimation();
  QWidget::closeEvent(event);
}

bool CFullScreenWnd::eventFilter(QObject* watched, QEvent* event) {
  // A window newly exposed plays its effect again (a window losing exposure paints nothing until
  // it is exposed again, so marking it too changes nothing).
  if (event->type() == QEvent::Expose && watched == windowHandle()) {
    m_bRestart = true;
    StopAnimation();
  }
  return QWidget::eventFilter(watched, event);
}

// The images stay the caller's and must outlive their use by the window. Null means that no window
// could be created.
CFullScreenWnd* ShowFullScreen(QWidget* mainWindow, const CAppSettings& settings, VorDIB* image, CBitmap* bitmap,
                               VorPalette* palette) {
  auto* wnd = new CFullScreenWnd;
  wnd->m_nLayoutMode = settings.m_nFSScaleMode;
  wnd->m_nEffect = settings.m_nFSEffect;
  wnd->m_crBackground = settings.m_crFSBackground;
  wnd->m_bOwnImages = FALSE;
  if (!wnd->Create("ZevFullScreen", mainWindow, 1234)) {
    delete wnd;
    return nullptr;
  }
  // The window is already shown; a paint before this call draws only the background, and the run
  // begins with the repaint requested here.
  wnd->SetImages(image, bitmap, palette);
  return wnd;
}
