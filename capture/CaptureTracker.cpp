// The trackers and the picker over X11: a pointer grab of our own, and override-redirect overlay windows
// that show the screen (as it was when tracking began) inverted under the outline and the label.
#include "capture/CaptureTracker.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QBitmap>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/Capture.h"
#include "res/Cursors.h"
#include "res/ResourceIds.h"

namespace capture {

namespace {

xcb_connection_t* Conn(CXScreen* x) { return static_cast<xcb_connection_t*>(x->Connection()); }

// The right and bottom edges are outside, so rectangles that share an edge never both contain a
// point.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A rectangle wholly off the screen comes out reversed, not moved: left -20, right -5 becomes left
// 0, right -5, which Empty then reports.
RECT ClipToScreen(RECT r, SIZE s) {
  r.left = std::max(r.left, LONG(0));
  r.top = std::max(r.top, LONG(0));
  r.right = std::min(r.right, LONG(s.cx));
  r.bottom = std::min(r.bottom, LONG(s.cy));
  return r;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// An X cursor from one of our cursor pictures.
xcb_cursor_t MakeCursor(xcb_connection_t* c, XWindow root, int id) {
  const QCursor qc = res::LoadCursor(id);
  const QImage ink = qc.bitmap().toImage(), mask = qc.mask().toImage();
  // Without a picture the grab is made with no cursor of its own, and the pointer keeps its usual
  // look.
  if (ink.isNull() || mask.isNull()) return XCB_NONE;
  const auto w = uint16_t(ink.width()), h = uint16_t(ink.height());
  xcb_pixmap_t pm[2] = {xcb_generate_id(c), xcb_generate_id(c)};
  const QImage* src[2] = {&ink, &mask};
  for (int i = 0; i < 2; ++i) {
    xcb_create_pixmap(c, 1, pm[i], root, w, h);
    xcb_gcontext_t gc = xcb_generate_id(c);
    uint32_t fg = 0;
    xcb_create_gc(c, gc, pm[i], XCB_GC_FOREGROUND, &fg);
    const xcb_rectangle_t all{0, 0, w, h};
    // A new pixmap has undefined contents, so it is cleared to 0 before the dark pixels are set to
    // 1.
    xcb_poly_fill_rectangle(c, pm[i], gc, 1, &all);
    fg = 1;
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &fg);
    std::vector<xcb_point_t> pts;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (qGray(src[i]->pixel(x, y)) < 128) pts.push_back(xcb_point_t{int16_t(x), int16_t(y)});
    if (!pts.empty()) xcb_poly_point(c, XCB_COORD_MODE_ORIGIN, pm[i], gc, uint32_t(pts.size()), pts.data());
    xcb_free_gc(c, gc);
  }
  xcb_cursor_t cur = xcb_generate_id(c);
  const QPoint hot = qc.hotSpot();
  // Ink bits that are set show black and clear ones white, both only where the mask bit is set.
  // The server allows the two pixmaps to be freed right after this.
  xcb_create_cursor(c, cur, pm[0], pm[1], 0, 0, 0, 0xffff, 0xffff, 0xffff, uint16_t(hot.x()), uint16_t(hot.y()));
  xcb_free_pixmap(c, pm[0]);
  xcb_free_pixmap(c, pm[1]);
  return cur;
}

}  // namespace

// --- Overlay ------------------------------------------------------------------------------------------

// Pieces of screen shown on windows of our own: each piece shows the snapshot with the inverted pixels
// (strips, the label's letters) flipped. Hiding them lets the server repaint what is underneath.
class COverlay {
 public:
  // The snapshot is taken once, before any overlay window exists, and every later Show draws from
  // it. On a depth other than 24, or when the read fails, Show does nothing and the picking goes
  // on without an outline.
  explicit COverlay(CXScreen* x) : m_x(x) {
    const SIZE s = x->ScreenSize();
    m_ok = x->Depth() == 24 && x->Read(RECT{0, 0, s.cx, s.cy}, &m_snapshot);
  }
  ~COverlay() {
    xcb_connection_t* c = Conn(m_x);
    for (const Piece& p : m_pieces) {
      xcb_destroy_window(c, p.window);
      if (p.pixmap) xcb_free_pixmap(c, p.pixmap);
    }
    xcb_flush(c);
  }

  // The inverted strips, and optionally a label box with its letters (true = letter pixel).
  void Show(const std::vector<RECT>& strips, const RECT* label = nullptr, const QImage* letters = nullptr) {
    if (!m_ok) return;
    std::vector<RECT> pieces = strips;
    if (label) pieces.push_back(*label);
    const SIZE s = m_x->ScreenSize();
    size_t n = 0;
    // n counts only the pieces left after clipping, so windows are reused from the front of the
    // list. The label comes last and Place raises each window, which puts it above the strips.
    for (const RECT& raw : pieces) {
      const RECT r = ClipToScreen(raw, s);
      if (Empty(r)) continue;
      std::vector<uint32_t> px(size_t(r.right - r.left) * size_t(r.bottom - r.top));
      size_t i = 0;
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x, ++i) {
          bool flip = false;
          // Each strip that holds the pixel toggles it, so two overlapping strips cancel out. The
          // label's window covers the strips under it and therefore has to work out their pixels
          // too.
          for (const RECT& st : strips) flip ^= Contains(st, POINT{x, y});
          // The Contains test also keeps the lookup inside the letters image, which must be at
          // least as large as the label rectangle. A letter pixel on a strip flips back to the
          // plain screen colour.
          if (label && letters && Contains(*label, POINT{x, y}) &&
              qGray(letters->pixel(int(x - label->left), int(y - label->top))) > 127)
            flip = !flip;
          const uint32_t v = m_snapshot.pixels[size_t(y) * size_t(m_snapshot.width) + size_t(x)];
          // Inverts the three colour bytes: 0x102030 becomes 0xefdfcf.
          px[i] = flip ? (v ^ 0xffffff) : v;
        }
      Place(n++, r, px);
    }
    // Windows left over from a larger earlier call are unmapped but kept for the next one.
    for (; n < m_pieces.size(); ++n)
      if (m_pieces[n].mapped) {
        xcb_unmap_window(Conn(m_x), m_pieces[n].window);
        m_pieces[n].mapped = false;
      }
    xcb_flush(Conn(m_x));
  }
  void Hide() { Show({}); }
  bool Shown() const {
    return std::any_of(m_pieces.begin(), m_pieces.end(), [](const Piece& p) { return p.mapped; });
  }
  // Lists the unmapped windows as well; the picker passes them to WindowAt to be skipped.
  std::vector<XWindow> Windows() const {
    std::vector<XWindow> w;
    for (const Piece& p : m_pieces) w.push_back(p.window);
    return w;
  }

 private:
  struct Piece {
    XWindow window = 0;
    xcb_pixmap_t pixmap = 0;
    bool mapped = false;
  };

  // Shows px, which holds the rows of r without gaps, on the window with this index, and creates
  // windows up to it when needed. r must already be clipped and not empty, as X refuses windows
  // and pixmaps of zero size.
  void Place(size_t index, const RECT& r, const std::vector<uint32_t>& px) {
    xcb_connection_t* c = Conn(m_x);
    while (m_pieces.size() <= index) {
      Piece p;
      p.window = xcb_generate_id(c);
      const uint32_t values[] = {1};
      // Override-redirect keeps the window manager from framing or placing the window. It starts
      // as 1x1 at the corner; the real geometry is set further down, before it is mapped.
      xcb_create_window(c, XCB_COPY_FROM_PARENT, p.window, m_x->Root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
      m_pieces.push_back(p);
    }
    Piece& p = m_pieces[index];
    const auto w = uint16_t(r.right - r.left), h = uint16_t(r.bottom - r.top);
    // The server keeps the old pixmap's contents while the window still uses it as background, so
    // it may be freed before the new one is set.
    if (p.pixmap) xcb_free_pixmap(c, p.pixmap);
    p.pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, p.pixmap, m_x->Root(), w, h);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, p.pixmap, 0, nullptr);
    // Rows in chunks that stay well inside the request size limit.
    const int rowsPerChunk = std::max(1, int(200000 / (size_t(w) * 4)));
    // At width 1920 a row takes 7680 bytes, so a chunk has 26 rows; a height of 1080 goes out as
    // 41 full chunks and one of 14 rows.
    for (int y = 0; y < h; y += rowsPerChunk) {
      const int rows = std::min(rowsPerChunk, h - y);
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, p.pixmap, gc, w, uint16_t(rows), 0, int16_t(y), 0, 24,
                    uint32_t(size_t(w) * size_t(rows) * 4),
                    reinterpret_cast<const uint8_t*>(px.data() + size_t(y) * w));
    }
    xcb_free_gc(c, gc);
    const uint32_t bg[] = {p.pixmap};
    // As a background pixmap the picture is repainted by the server itself, so no expose events
    // need handling.
    xcb_change_window_attributes(c, p.window, XCB_CW_BACK_PIXMAP, bg);
    const uint32_t geo[] = {uint32_t(r.left), uint32_t(r.top), w, h, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, p.window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                         geo);
    if (!p.mapped) xcb_map_window(c, p.window);
    // Changing the background does not repaint a window that is already mapped. Width and height 0
    // clear all of it, which brings up the new picture.
    xcb_clear_area(c, 0, p.window, 0, 0, 0, 0);
    p.mapped = true;
  }

  CXScreen* m_x;
  bool m_ok = false;
  ScreenPixels m_snapshot;
  std::vector<Piece> m_pieces;
};

// --- Pointer session ------------------------------------------------------------------------------------

CPointerSession::~CPointerSession() = default;

// Made on first use and destroyed at the end of a completed RunLoop, so the next session takes a
// fresh snapshot. Null without an X screen, which callers must check.
COverlay* CPointerSession::Overlay() {
  if (!m_overlay) {
    CXScreen* x = CXScreen::Instance();
    if (!x) return nullptr;
    m_overlay = std::make_unique<COverlay>(x);
  }
  return m_overlay.get();
}

// Takes the snapshot, grabs the pointer, then alternates between delivering pointer events to the
// virtual handlers, bringing the overlay up to date and letting Qt work, until Done(). True means
// only that the grab succeeded; whether something was picked is for the derived class to tell.
bool CPointerSession::RunLoop(int cursorId) {
  CXScreen* x = CXScreen::Instance();
  if (!x) return false;
  xcb_connection_t* c = Conn(x);
  Overlay();
  // The press that started the capture left Qt holding the pointer: let it go, so we can take it.
  if (xcb_connection_t* qt = QtConnection()) {
    xcb_ungrab_pointer(qt, XCB_CURRENT_TIME);
    xcb_flush(qt);
  }
  const xcb_cursor_t cursor = MakeCursor(c, x->Root(), cursorId);
  bool grabbed = false;
  // Another client may still hold the pointer for a moment: up to 100 tries, 10 ms apart, make
  // about one second of waiting.
  for (int attempt = 0; attempt < 100 && !grabbed; ++attempt) {
    xcb_grab_pointer_reply_t* r = xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, x->Root(),
                         XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor, XCB_CURRENT_TIME),
        nullptr);
    grabbed = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    free(r);
    if (!grabbed) QThread::msleep(10);
  }
  if (!grabbed) {
    if (cursor) xcb_free_cursor(c, cursor);
    return false;
  }
  // A tracker started without waiting already has a rectangle, which has to show before the first
  // event.
  SyncOverlay();
  while (!Done()) {
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    // The 10 ms limit keeps Qt's events and repaints going while the pointer rests. All queued
    // events are then handled before one SyncOverlay, so a burst of moves rebuilds the outline
    // once.
    poll(&fd, 1, 10);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      // The top bit only marks events sent by another client; without the mask such an event would
      // match no type.
      const uint8_t type = e->response_type & 0x7f;
      // Once the pick is finished the remaining events are still taken and freed, but no longer
      // delivered, so they cannot change the result.
      if (!Done()) {
        if (type == XCB_MOTION_NOTIFY) {
          auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
          OnMouseMove(POINT{m->root_x, m->root_y}, m->state & XCB_MOD_MASK_SHIFT);
        } else if (type == XCB_BUTTON_PRESS) {
          auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
          OnButtonDown(POINT{b->root_x, b->root_y}, b->detail, b->state & XCB_MOD_MASK_SHIFT);
        } else if (type == XCB_BUTTON_RELEASE) {
          auto* b = reinterpret_cast<xcb_button_release_event_t*>(e);
          OnButtonUp(POINT{b->root_x, b->root_y}, b->detail, b->state & XCB_MOD_MASK_SHIFT);
        }
      }
      free(e);
    }
    // With the connection gone no release can arrive and Done() might never become true.
    if (xcb_connection_has_error(c)) break;
    SyncOverlay();
    QCoreApplication::processEvents();
  }
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  if (cursor) xcb_free_cursor(c, cursor);
  // Has to be asked before the overlay is destroyed. The Sync below then makes sure that its
  // windows are gone from the screen before the caller copies from it.
  const bool wasShown = m_overlay && m_overlay->Shown();
  m_overlay.reset();
  x->Sync();
  // What lay under the outline is repainted by its owners before anything is copied.
  if (wasShown) WaitPainting(30);
  return true;
}

// --- Rectangle trackers ---------------------------------------------------------------------------------

int CCaptureTracker::s_aspectX = 36;
// Equal values make the Shift rectangle square in pixels. UpdateRect divides by both, so neither
// may be 0.
int CCaptureTracker::s_aspectY = 36;

CCaptureTracker::CCaptureTracker() : m_nCursor(res::IDC_CAPTURE_SELECT) {}
CCaptureTracker::~CCaptureTracker() = default;

// Without wait the rectangle starts at the current pointer position. Clearing m_bShownDrawn after
// Start makes the first SyncOverlay see a difference and draw it. When the grab fails, the started
// and drawn flags are reset, because Draw only toggles and the next Run relies on starting
// undrawn.
BOOL CCaptureTracker::Run(BOOL wait) {
  CXScreen* x = CXScreen::Instance();
  if (!x) return FALSE;
  m_bWaiting = wait;
  m_bDone = false;
  m_bResult = FALSE;
  if (!wait) Start(x->PointerPosition());
  m_bShownDrawn = false;
  if (!RunLoop(m_nCursor)) {
    m_bStarted = false;
    m_bDrawn = false;
    return FALSE;
  }
  return m_bResult;
}

void CCaptureTracker::Start(POINT pt) {
  m_bWaiting = false;
  m_anchor = pt;
  UpdateRect(pt, false);
  Draw();
  m_bStarted = true;
}

// m_rect is left alone, so Rectangle() still gives the chosen area after the run.
void CCaptureTracker::Finish(BOOL accept) {
  m_bResult = accept;
  m_bDone = true;
  m_bStarted = false;
}

// Only a waiting tracker reacts to a press; once tracking, the release alone decides.
void CCaptureTracker::OnLButtonDown(POINT pt) {
  if (m_bWaiting) Start(pt);
}
void CCaptureTracker::OnRButtonDown(POINT pt) {
  if (m_bWaiting) Start(pt);
}

// The pair of Draw calls leaves the drawn flag as it was. The screen changes later, when
// SyncOverlay finds that m_rect differs from the rectangle shown.
void CCaptureTracker::OnMouseMove(POINT pt, bool shift) {
  if (!m_bStarted) return;
  Draw();
  UpdateRect(pt, shift);
  Draw();
}

// The single Draw takes the outline off. A release before tracking started ends the run with
// FALSE, and so does an empty rectangle, such as a rubber band released where it was pressed.
void CCaptureTracker::OnLButtonUp(POINT pt, bool shift) {
  const bool started = m_bStarted;
  if (started) {
    Draw();
    UpdateRect(pt, shift);
  }
  Finish(started && !Empty(m_rect));
}

void CCaptureTracker::OnRButtonUp() {
  if (m_bStarted) Draw();
  Finish(FALSE);
}

// X numbers the left button 1 and the right one 3; the others, such as the wheel's 4 and 5, are
// ignored.
void CCaptureTracker::OnButtonDown(POINT pt, int button, bool) {
  if (button == 1)
    OnLButtonDown(pt);
  else if (button == 3)
    OnRButtonDown(pt);
}

void CCaptureTracker::OnButtonUp(POINT pt, int button, bool shift) {
  if (button == 1)
    OnLButtonUp(pt, shift);
  else if (button == 3)
    OnRButtonUp();
}

std::string CCaptureTracker::LabelText() const {
  char text[32];
  // Two ints of at most 11 characters, the x and the closing zero need 24 bytes, so 32 is enough.
  std::snprintf(text, sizeof text, "%dx%d", int(m_rect.right - m_rect.left), int(m_rect.bottom - m_rect.top));
  return text;
}

void CCaptureTracker::SyncOverlay() {
  COverlay* overlay = Overlay();
  if (!overlay) return;
  // The rectangles matter only while the outline is drawn; when it is hidden and stays hidden
  // there is nothing to do.
  if (m_bDrawn == m_bShownDrawn && (!m_bDrawn || std::memcmp(&m_rect, &m_shownRect, sizeof m_rect) == 0)) return;
  m_bShownDrawn = m_bDrawn;
  m_shownRect = m_rect;
  if (!m_bDrawn) {
    overlay->Hide();
    return;
  }
  const std::vector<RECT> strips = OutlineStrips(m_rect);
  if (!m_bShowSizeLabel) {
    overlay->Show(strips);
    return;
  }
  // White letters on black, measured and drawn as the screen's font shows them, without smoothing so
  // that every pixel is either inverted or not.
  QFont font;
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics fm(font);
  const QString text = QString::fromStdString(LabelText());
  const int tw = std::max(1, fm.horizontalAdvance(text)), th = std::max(1, fm.height());
  QImage letters(tw, th, QImage::Format_RGB32);
  letters.fill(Qt::black);
  {
    QPainter p(&letters);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(0, fm.ascent(), text);
  }
  // Centres the label on the outline, which reaches one pixel past right and bottom. With left
  // 100, right 200 and a text 40 wide, lx is 261 / 2 = 130 and the label runs from 130 to 170.
  const LONG lx = (m_rect.left + m_rect.right + 1 - tw) / 2, ly = (m_rect.top + m_rect.bottom + 1 - th) / 2;
  const RECT label{lx, ly, lx + tw, ly + th};
  overlay->Show(strips, &label, &letters);
}

// With Shift the longer side is cut to match the shorter, keeping the direction of the drag. From
// anchor (100,100) to (160,130) dx is 60 * 36 = 2160 and dy is 30 * 36 = 1080, so right becomes
// 100 + 1080 / 36 = 130: a 30x30 square.
void CRubberBandTracker::UpdateRect(POINT pt, bool shift) {
  LONG right = pt.x, bottom = pt.y;
  if (shift) {
    const long dx = std::labs(pt.x - m_anchor.x) * s_aspectX, dy = std::labs(pt.y - m_anchor.y) * s_aspectY;
    if (dx < dy)
      bottom = m_anchor.y + (pt.y >= m_anchor.y ? 1 : -1) * LONG(dx / s_aspectY);
    else
      right = m_anchor.x + (pt.x >= m_anchor.x ? 1 : -1) * LONG(dy / s_aspectX);
  }
  // The anchor may be any corner; sorting the edges keeps left <= right and top <= bottom for
  // drags up or to the left.
  m_rect = RECT{std::min(m_anchor.x, right), std::min(m_anchor.y, bottom), std::max(m_anchor.x, right),
                std::max(m_anchor.y, bottom)};
}

// The pointer holds the top left corner, so the frame can reach past the screen's edge; m_rect
// itself is not clipped.
void CFixedRectTracker::UpdateRect(POINT pt, bool) { m_rect = RECT{pt.x, pt.y, pt.x + m_nWidth, pt.y + m_nHeight}; }

// The strips must not share pixels, since a pixel in two strips would flip back. The corners
// therefore belong to the top and bottom strips only. For (10,10,13,12) these are rows 10 and 12
// from x 10 to 13, and the sides are the single pixels at x 10 and 13 in row 11. An empty
// rectangle at a point gives one pixel.
std::vector<RECT> OutlineStrips(const RECT& rc) {
  const LONG l = rc.left, t = rc.top, r = rc.right + 1, b = rc.bottom + 1;
  std::vector<RECT> s{RECT{l, t, r, t + 1}};
  if (b - 1 > t) s.push_back(RECT{l, b - 1, r, b});
  if (b - 1 > t + 1) {
    s.push_back(RECT{l, t + 1, l + 1, b - 1});
    if (r - 1 > l) s.push_back(RECT{r - 1, t + 1, r, b - 1});
  }
  return s;
}

// Up to 6 pixels two 3-pixel bands would meet or overlap. For 100x50 at the origin the bands are
// rows 0-2 and 47-49, with the sides covering rows 3-46.
std::vector<RECT> HighlightStrips(const RECT& o) {
  const LONG w = o.right - o.left, h = o.bottom - o.top;
  std::vector<RECT> s;
  if (w <= 6 || h <= 6) {
    s.push_back(o);  // too small for a frame: all of it
    return s;
  }
  s.push_back(RECT{o.left, o.top, o.right, o.top + 3});
  s.push_back(RECT{o.left, o.bottom - 3, o.right, o.bottom});
  s.push_back(RECT{o.left, o.top + 3, o.left + 3, o.bottom - 3});
  s.push_back(RECT{o.right - 3, o.top + 3, o.right, o.bottom - 3});
  return s;
}

// --- Window picker --------------------------------------------------------------------------------------

CWindowPicker::CWindowPicker() : m_nCursor(res::IDC_CAPTURE_HAND) {}
CWindowPicker::~CWindowPicker() = default;

XWindow CWindowPicker::Run() {
  if (!CXScreen::Instance()) return 0;
  m_bTracking = true;
  m_bDone = false;
  m_picked = 0;
  m_shown = 0;
  if (!RunLoop(m_nCursor)) return 0;
  return m_picked;
}

// Finds the topmost top-level window at the point, then goes down one level per round until no
// child is hit. The deepest hit is the answer; with no child hit it is the top-level window
// itself, frame included.
XWindow CWindowPicker::WindowAt(POINT pt, bool reverse, const std::vector<XWindow>& skip) {
  CXScreen* x = CXScreen::Instance();
  if (!x) return 0;
  // The skip list matters because the highlight's own windows lie on top of everything and would
  // otherwise be found first.
  auto hit = [&](XWindow w) {
    RECT r;
    return std::find(skip.begin(), skip.end(), w) == skip.end() && x->IsViewable(w) && x->WindowRect(w, &r) &&
           Contains(r, pt);
  };
  std::vector<XWindow> top = x->Children(x->Root());
  std::reverse(top.begin(), top.end());  // the server lists bottom to top
  XWindow found = 0;
  for (XWindow w : top)
    if (hit(w)) {
      found = w;
      break;
    }
  if (!found) return x->Root();
  // A top-level window and the application's window inside its frame are one window: its children are
  // the client's.
  XWindow inside = x->ClientOf(found);
  for (;;) {
    std::vector<XWindow> kids = x->Children(inside);
    // Left in the server's bottom-to-top order, the reverse search reaches a child that a sibling
    // covers. Top-level windows are searched from the top in both cases.
    if (!reverse) std::reverse(kids.begin(), kids.end());
    XWindow next = 0;
    for (XWindow k : kids)
      if (hit(k)) {
        next = k;
        break;
      }
    if (!next) break;
    found = inside = next;
  }
  return found;
}

// Only notes the window; SyncOverlay draws the frame after the queued events are handled.
void CWindowPicker::OnMouseMove(POINT pt, bool) {
  if (!m_bTracking) return;
  COverlay* overlay = Overlay();
  const XWindow w = WindowAt(pt, m_bReverse, overlay ? overlay->Windows() : std::vector<XWindow>{});
  if (w != m_highlighted) m_highlighted = w;
}

// Looks the window up again at the release point, so a pick works even without a move before it.
// Clearing m_highlighted makes the next SyncOverlay take the frame away.
void CWindowPicker::OnLButtonUp(POINT pt) {
  if (!m_bTracking) return;
  m_highlighted = 0;
  COverlay* overlay = Overlay();
  m_picked = WindowAt(pt, m_bReverse, overlay ? overlay->Windows() : std::vector<XWindow>{});
  m_bDone = true;
  m_bTracking = false;
}

// Leaves 0 as the picked window, which Run returns as cancelled.
void CWindowPicker::OnRButtonUp() {
  m_highlighted = 0;
  m_picked = 0;
  m_bDone = true;
}

void CWindowPicker::OnButtonUp(POINT pt, int button, bool) {
  if (button == 1)
    OnLButtonUp(pt);
  else if (button == 3)
    OnRButtonUp();
}

void CWindowPicker::SyncOverlay() {
  COverlay* overlay = Overlay();
  // The frame is rebuilt only when another window is highlighted, not on every pointer move within
  // the same one.
  if (!overlay || m_highlighted == m_shown) return;
  m_shown = m_highlighted;
  RECT r;
  CXScreen* x = CXScreen::Instance();
  // A window may disappear between the move and this call; when its rectangle cannot be read, the
  // old frame is hidden.
  if (m_highlighted && x && x->WindowRect(m_highlighted, &r))
    overlay->Show(HighlightStrips(r));
  else
    overlay->Hide();
}

}  // namespace capture
