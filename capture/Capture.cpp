// The capture operation over the X screen.
#include "capture/Capture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <xcb/xcb.h>

#include "capture/CaptureTracker.h"
#include "capture/Portal.h"
#include "graphic/DibDoc.h"
#include "image/VorDIB.h"
#include "platform/docview/WinApp.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/View.h"
#include "res/ResourceIds.h"
#include "settings/AppSettings.h"

namespace capture {

std::function<void()>& HideShellHook() {
  static std::function<void()> hook;
  return hook;
}

xcb_connection_t* QtConnection() {
  // Other platforms may answer for the X11 interface (offscreen does, for GLX) without a connection.
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

void FlushWindows() {
  QCoreApplication::processEvents();
  // Qt talks to the server on a connection of its own: a round trip there means our hides and repaints
  // have been acted on before we read the screen.
  if (xcb_connection_t* qt = QtConnection()) {
    free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
  }
  if (CXScreen* x = CXScreen::Instance()) x->Sync();
}

void WaitPainting(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  FlushWindows();
}

}  // namespace capture

using namespace capture;

BOOL CopyScreenRect(const RECT& rc, VorDIB* target) {
  FlushWindows();
  if (rc.right <= rc.left || rc.bottom <= rc.top) return FALSE;
  CXScreen* x = CXScreen::Instance();
  if (!x) return FALSE;
  const SIZE s = x->ScreenSize();
  const RECT clipped{std::max(rc.left, LONG(0)), std::max(rc.top, LONG(0)), std::min(rc.right, LONG(s.cx)),
                     std::min(rc.bottom, LONG(s.cy))};
  if (clipped.right <= clipped.left || clipped.bottom <= clipped.top) return FALSE;
  return x->ReadIntoDib(clipped, target) ? TRUE : FALSE;
}

BOOL CopyWindowArea(XWindow window, BOOL clientOnly, VorDIB* target) {
  CXScreen* x = CXScreen::Instance();
  if (!x) return FALSE;
  RECT rc;
  if (!clientOnly) {
    if (!x->WindowRect(window, &rc)) return FALSE;
  } else {
    // A top-level window's client area is the application's window inside the frame; a child's is its
    // inside, without the border.
    const XWindow inner = x->Parent(window) == x->Root() ? x->ClientOf(window) : window;
    if (!x->InsideRect(inner, &rc)) return FALSE;
  }
  return CopyScreenRect(rc, target);
}

CDibDoc* OpenCapturedGraphic(VorDIB* image) {
  CWinApp* app = AfxGetApp();
  if (!app) return nullptr;
  for (CDocTemplate* t : app->GetTemplates()) {
    if (t->GetResourceId() != UINT(res::IDR_GRAPHICTYPE)) continue;
    auto* doc = dynamic_cast<CDibDoc*>(t->OpenDocumentFile({}));
    if (!doc) return nullptr;
    doc->SetModifiedFlag(true);
    doc->m_dib.TakeOver(image);
    doc->RefreshDisplay();
    for (CView* v : doc->GetViews()) v->OnInitialUpdate();
    doc->UpdateImageProperties();
    return doc;
  }
  return nullptr;
}

BOOL Capture(UINT kind, QWidget* caller, BOOL hide, BOOL reverse, SIZE fixed) {
  if (hide) {
    if (caller) caller->hide();
    if (HideShellHook()) HideShellHook()();
    FlushWindows();
    WaitPainting(500);
  }
  VorDIB image;
  BOOL copied = FALSE;
  if (!CXScreen::Instance()) {
    // No screen of ours to read: the desktop portal, with its own picker for a window or an area.
    if (!UsePortal() || !KindAvailable(kind)) return FALSE;
    copied = PortalScreenshot(kind != UINT(res::ID_CAPTURE_DESKTOP), &image);
    kind = 0;
  }
  switch (kind) {
    case 0:
      break;
    case res::ID_CAPTURE_DESKTOP: {
      CXScreen* x = CXScreen::Instance();
      if (!x) return FALSE;
      const SIZE s = x->ScreenSize();
      FlushWindows();
      copied = CopyScreenRect(RECT{0, 0, s.cx, s.cy}, &image);
      break;
    }
    case res::ID_CAPTURE_WINDOW:
    case res::ID_CAPTURE_CLIENT_AREA: {
      CWindowPicker picker;
      picker.m_bReverse = reverse;
      const XWindow picked = picker.Run();
      if (!picked) return FALSE;
      CXScreen* x = CXScreen::Instance();
      if (picked == x->Root()) {
        const SIZE s = x->ScreenSize();
        copied = CopyScreenRect(RECT{0, 0, s.cx, s.cy}, &image);
      } else {
        copied = CopyWindowArea(picked, kind == UINT(res::ID_CAPTURE_CLIENT_AREA), &image);
      }
      break;
    }
    case res::ID_CAPTURE_RECTANGLE: {
      CRubberBandTracker tracker;
      if (tracker.Run(TRUE)) copied = CopyScreenRect(tracker.Rectangle(), &image);
      break;
    }
    case res::ID_CAPTURE_FIXED_RECTANGLE: {
      CFixedRectTracker tracker;
      tracker.m_nWidth = fixed.cx;
      tracker.m_nHeight = fixed.cy;
      if (tracker.Run(FALSE)) copied = CopyScreenRect(tracker.Rectangle(), &image);
      break;
    }
    default:
      return FALSE;
  }
  if (!copied) return FALSE;
  CDibDoc* doc = OpenCapturedGraphic(&image);
  if (!doc) return FALSE;
  const CAppSettings* settings = CDibDoc::CurrentSettings();
  if (settings && settings->m_bClipCapture && CDibDoc::SystemClipboard()) CDibDoc::SystemClipboard()->Copy(doc);
  return TRUE;
}
