// The slide-show window: the file list, the delay timer, manual control and the failed-file question.
#include "display/SlideShowWnd.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <climits>
#include <cstdio>
#include <optional>

#include "image/VorDIBXIO.h"
#include "image/VorPalette.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "platform/WaitCursor.h"
#include "res/ResourceIds.h"
#include "settings/AppSettings.h"

CSlideShowWnd::CSlideShowWnd() {
  // Every slide is loaded here, so the window owns what it shows.
  m_bOwnImages = TRUE;
}

CSlideShowWnd::~CSlideShowWnd() { StopTimer(); }

void CSlideShowWnd::SetFileList(std::vector<std::string> files) {
  m_files = std::move(files);
  m_position = 0;
}

void CSlideShowWnd::SetManualControl(BOOL manual) {
  m_bManualControl = manual;
  StopTimer();
}

BOOL CSlideShowWnd::Create(const std::string& title, QWidget* parent, UINT) {
  if (!CreateHidden(title, parent)) return FALSE;
  if (m_bHideCursor) setCursor(Qt::BlankCursor);
  setMouseTracking(m_bHideCursor != FALSE);
  if (!m_pBitmap && !m_pImage) return NextSlide();
  return TRUE;
}

BOOL CSlideShowWnd::LoadSlide(VorDIBXIO* image, const std::string& path) { return image->ReadFile(path); }

BOOL CSlideShowWnd::NextSlide() {
  // A run of unreadable files is asked about one by one, in a loop rather than by recursion.
  for (;;) {
    if (IsClosing()) return FALSE;
    if (m_position >= m_files.size()) {
      if (!m_bLoop || m_files.empty()) {
        DestroyWindow();
        return FALSE;
      }
      m_position = 0;
    }
    const std::string path = m_files[m_position++];
    ReleaseImages();
    m_strCurrent = path;

    auto* image = new VorDIBXIO;
    std::optional<CWaitCursor> wait;
    if (!m_bHideCursor) wait.emplace();
    if (LoadSlide(image, path)) {
      auto* bitmap = new CBitmap;
      auto* palette = new VorPalette;
      // The old slide goes at once, while the new one is being made ready.
      if (isVisible()) repaint();
      if (image->CreateDisplayBitmap(bitmap, palette, m_nDitherMode)) {
        m_pImage = image;
        m_pBitmap = bitmap;
        m_pPalette = palette;
      } else {
        delete image;
        delete bitmap;
        delete palette;
      }
      wait.reset();
      Invalidate();
      return TRUE;
    }

    delete image;
    wait.reset();
    StopTimer();
    m_bAsking = true;
    QPointer<CSlideShowWnd> self(this);
    const int answer = AfxMessageBox(FormatString(res::IDS_FAILED_TO_LOAD_IMAGE, path), MB_OKCANCEL | MB_ICONEXCLAMATION);
    if (!self) return FALSE;
    m_bAsking = false;
    if (answer != IDOK) {
      DestroyWindow();
      return FALSE;
    }
    if (!m_bManualControl && m_nTimerId == -1) StartTimer();
  }
}

void CSlideShowWnd::StartTimer() {
  if (!m_timer) {
    m_timer = MakeTicker();
    m_timer->SetHandler([this] { OnTimer(); });
  }
  // Seconds as stored; a negative delay counts as none, and the period stays within an int.
  const int seconds = m_nDelayTime < 0 ? 0 : m_nDelayTime > INT_MAX / 1000 ? INT_MAX / 1000 : m_nDelayTime;
  m_timer->Start(seconds * 1000);
  m_nTimerId = kTimerId;
}

void CSlideShowWnd::StopTimer() {
  if (m_timer) m_timer->Stop();
  m_nTimerId = -1;
  m_bTickPending = false;
}

void CSlideShowWnd::OnTimer() {
  if (m_bAsking || IsClosing()) return;
  // A slide is shown whole before the next one comes, however short the delay.
  if (IsAnimating()) {
    m_bTickPending = true;
    return;
  }
  NextSlide();
}

void CSlideShowWnd::OnTransitionDone() {
  if (!m_bTickPending) return;
  m_bTickPending = false;
  NextSlide();
}

void CSlideShowWnd::paintEvent(QPaintEvent* event) {
  CFullScreenWnd::paintEvent(event);
  // The timer starts once the first slide has been drawn and then keeps its period.
  if (!m_bManualControl && m_nTimerId == -1 && !m_bAsking && !IsClosing()) StartTimer();
}

void CSlideShowWnd::keyReleaseEvent(QKeyEvent* event) {
  QWidget::keyReleaseEvent(event);
  if (event->key() == Qt::Key_Escape)
    DestroyWindow();
  else if (m_bManualControl && !m_bAsking)
    NextSlide();
}

void CSlideShowWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !m_bAsking) NextSlide();
}

void CSlideShowWnd::mouseMoveEvent(QMouseEvent* event) {
  if (m_bHideCursor)
    setCursor(Qt::BlankCursor);
  else
    QWidget::mouseMoveEvent(event);
}

void CSlideShowWnd::closeEvent(QCloseEvent* event) {
  StopTimer();
  CFullScreenWnd::closeEvent(event);
}

CSlideShowWnd* StartSlideShow(QWidget* mainWindow, const CAppSettings& settings, std::vector<std::string> files,
                              TickerFactory tickers) {
  auto* show = new CSlideShowWnd;
  if (tickers) show->SetTickerFactory(std::move(tickers));
  show->SetFileList(std::move(files));
  show->m_bOwnImages = TRUE;
  show->m_nLayoutMode = settings.m_nSSScaleMode;
  show->m_crBackground = settings.m_crSSBackground;
  show->m_nEffect = settings.m_nSSEffect;
  show->SetManualControl(settings.m_bSSManualControl);
  show->m_bHideCursor = settings.m_bSSHideCursor;
  show->m_bLoop = settings.m_bSSLoop;
  show->m_nDelayTime = settings.m_nSSDelayTime;
  show->m_nDitherMode = UINT(settings.m_nDitherMode);
  QPointer<CSlideShowWnd> alive(show);
  if (!show->Create("ZevFullScreen", mainWindow, 1234)) {
    // The show ended by itself, or never had a window: either way it goes.
    if (alive) alive->close();
    return nullptr;
  }
  show->show();
  return show;
}

int RunSlideShowCommand(const QStringList& files) {
  if (files.isEmpty()) {
    std::fprintf(stderr, "tessaran: --slideshow needs the image files to show\n");
    return 2;
  }
  std::vector<std::string> paths;
  for (const QString& f : files) paths.push_back(QFileInfo(f).absoluteFilePath().toStdString());
  CAppSettings settings;
  settings.Load();
  CSlideShowWnd* show = StartSlideShow(nullptr, settings, std::move(paths));
  if (!show) return 1;
  QObject::connect(show, &QObject::destroyed, qApp, &QCoreApplication::quit);
  return QApplication::exec();
}
