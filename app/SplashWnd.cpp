// The splash window.
#include "app/SplashWnd.h"

#include <cstring>

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "image/ImagingLib.h"
#include "platform/Gdi.h"
#include "platform/Memory.h"

// The picture lives in the application's resources, linked from a static library.
static void InitSplashResources() { Q_INIT_RESOURCE(app); }

CSplashWnd::CSplashWnd() {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setWindowTitle(QString());
}

CSplashWnd::~CSplashWnd() = default;

QPoint CSplashWnd::CentredPosition(int screenWidth, int screenHeight, int width, int height) {
  return {(screenWidth - width) / 2, (screenHeight - height) / 2};
}

bool CSplashWnd::Create() {
  InitSplashResources();
  QFile resource(":/res/SPLASHGRAPHIC");
  if (!resource.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = resource.readAll();
  if (bytes.isEmpty() || !CreateFromBytes(bytes.constData(), size_t(bytes.size()))) return false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize area = screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
  setFixedSize(m_nWidth, m_nHeight);
  move(CentredPosition(area.width(), area.height(), m_nWidth, m_nHeight));
  return true;
}

bool CSplashWnd::CreateFromBytes(const void* data, size_t size) {
  // The library gets its own copy in a global block, as it would from a locked resource.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (block == nullptr) return false;
  std::memcpy(GlobalLock(block), data, size);
  const int image = ImgLib::LoadFromMemory(GlobalLock(block), size);
  GlobalFree(block);
  if (image < 0) return false;
  int width = 0, height = 0, bits = 0;
  HGLOBAL dib = ImgLib::GetDib(image, &width, &height, &bits);
  ImgLib::Close(image);
  if (dib == nullptr) return false;
  m_image.Attach(static_cast<BITMAPINFOHEADER*>(GlobalLock(dib)), TRUE);
  m_palette.CreateFromDIB(&m_image);  // a true-colour picture simply has none
  m_nWidth = width;
  m_nHeight = height;
  return true;
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  CDC dc(&painter);
  CPalette* old = m_palette.IsCreated() ? dc.SelectPalette(&m_palette, FALSE) : nullptr;
  if (m_palette.IsCreated()) dc.RealizePalette();
  m_image.Draw(&dc, 0, 0, m_nWidth, m_nHeight);
  if (old != nullptr) dc.SelectPalette(old, TRUE);
}
