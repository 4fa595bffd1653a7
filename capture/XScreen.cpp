// The capture's own X connection: screen reads through MIT-SHM (plain GetImage otherwise), the window
// tree walk and the pointer position.
#include "capture/XScreen.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/VorDIB.h"
#include "platform/Display.h"
#include "platform/Memory.h"

namespace capture {

namespace {

xcb_connection_t* C(void* p) { return static_cast<xcb_connection_t*>(p); }

bool g_useShm = true;

struct Masks {
  uint32_t red = 0xff0000, green = 0xff00, blue = 0xff;
  int bpp = 32;
};
Masks g_masks;

int Shift(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}
int Width(uint32_t mask) {
  mask >>= Shift(mask);
  int w = 0;
  while (mask & 1) mask >>= 1, ++w;
  return w;
}

// One pixel of the server's format to xRGB.
struct PixelDecoder {
  explicit PixelDecoder(const Masks& m)
      : m(m),
        rs(Shift(m.red)),
        gs(Shift(m.green)),
        bs(Shift(m.blue)),
        rw(Width(m.red)),
        gw(Width(m.green)),
        bw(Width(m.blue)) {}
  static uint32_t Scale(uint32_t v, int w) {
    return w >= 8 ? v >> (w - 8) : (v * 255 + ((1u << w) - 1) / 2) / ((1u << w) - 1);
  }
  uint32_t operator()(uint32_t p) const {
    return Scale((p & m.red) >> rs, rw) << 16 | Scale((p & m.green) >> gs, gw) << 8 | Scale((p & m.blue) >> bs, bw);
  }
  bool Plain() const { return m.bpp == 32 && m.red == 0xff0000 && m.green == 0xff00 && m.blue == 0xff; }
  Masks m;
  int rs, gs, bs, rw, gw, bw;
};

uint32_t ReadRaw(const uint8_t* row, int x, int bpp) {
  if (bpp == 32) {
    uint32_t v;
    std::memcpy(&v, row + size_t(x) * 4, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, row + size_t(x) * 2, 2);
  return v;
}

}  // namespace

void CXScreen::UseSharedMemory(bool use) { g_useShm = use; }

CXScreen* CXScreen::Instance() {
  static std::unique_ptr<CXScreen> screen = [] {
    std::unique_ptr<CXScreen> s(new CXScreen);
    if (!s->Open()) s.reset();
    return s;
  }();
  if (screen) screen->m_useShm = g_useShm;
  return screen.get();
}

bool CXScreen::Open() {
  if (!std::getenv("DISPLAY")) return false;
  int screenNo = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNo);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return false;
  }
  m_conn = c;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNo && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return false;
  const xcb_screen_t* s = it.data;
  m_root = s->root;
  m_size = SIZE{s->width_in_pixels, s->height_in_pixels};
  m_depth = s->root_depth;
  for (auto d = xcb_screen_allowed_depths_iterator(s); d.rem; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == s->root_visual)
        g_masks = Masks{v.data->red_mask, v.data->green_mask, v.data->blue_mask, 32};
  for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem; xcb_format_next(&f))
    if (f.data->depth == s->root_depth) g_masks.bpp = f.data->bits_per_pixel;
  if (g_masks.bpp != 32 && g_masks.bpp != 16) return false;

  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 8, "WM_STATE"), nullptr);
  if (atom) m_wmState = atom->atom;
  free(atom);

  // Shared memory for the whole screen, so every read of any size reuses one segment.
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
  if (ext && ext->present) {
    m_shmSize = size_t(m_size.cx) * size_t(m_size.cy) * 4;
    m_shmId = shmget(IPC_PRIVATE, m_shmSize, IPC_CREAT | 0600);
    if (m_shmId >= 0) {
      void* addr = shmat(m_shmId, nullptr, 0);
      if (addr != reinterpret_cast<void*>(-1)) {
        m_shmAddr = static_cast<uint8_t*>(addr);
        m_shmSeg = xcb_generate_id(c);
        xcb_generic_error_t* err = xcb_request_check(c, xcb_shm_attach_checked(c, m_shmSeg, uint32_t(m_shmId), 0));
        m_shmOk = err == nullptr;
        free(err);
      }
      // Marked for removal now: it goes when both sides have let go, also if we crash.
      shmctl(m_shmId, IPC_RMID, nullptr);
    }
  }
  return true;
}

CXScreen::~CXScreen() {
  if (m_shmOk) xcb_shm_detach(C(m_conn), m_shmSeg);
  if (m_shmAddr) shmdt(m_shmAddr);
  if (m_conn) xcb_disconnect(C(m_conn));
}

bool CXScreen::ReadShm(const RECT& rc, const uint8_t** data, size_t* stride) {
  xcb_connection_t* c = C(m_conn);
  const auto w = uint16_t(rc.right - rc.left), h = uint16_t(rc.bottom - rc.top);
  xcb_shm_get_image_reply_t* r =
      xcb_shm_get_image_reply(c,
                              xcb_shm_get_image(c, m_root, int16_t(rc.left), int16_t(rc.top), w, h, ~0u,
                                                XCB_IMAGE_FORMAT_Z_PIXMAP, m_shmSeg, 0),
                              nullptr);
  if (!r) return false;
  free(r);
  *data = m_shmAddr;
  *stride = (size_t(w) * size_t(g_masks.bpp) + 31) / 32 * 4;  // rows padded to 32 bits, as on the wire
  return true;
}

bool CXScreen::ReadPlain(const RECT& rc, std::vector<uint8_t>* bytes) {
  xcb_connection_t* c = C(m_conn);
  const auto w = uint16_t(rc.right - rc.left), h = uint16_t(rc.bottom - rc.top);
  xcb_get_image_reply_t* r = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(rc.left), int16_t(rc.top), w, h, ~0u), nullptr);
  if (!r) return false;
  const uint8_t* p = xcb_get_image_data(r);
  bytes->assign(p, p + xcb_get_image_data_length(r));
  free(r);
  return true;
}

bool CXScreen::Fetch(const RECT& rc, const uint8_t** data, size_t* stride, std::vector<uint8_t>* plain) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0 || rc.left < 0 || rc.top < 0 || rc.right > m_size.cx || rc.bottom > m_size.cy) return false;
  if (HasSharedMemory()) return ReadShm(rc, data, stride);
  if (!ReadPlain(rc, plain)) return false;
  *data = plain->data();
  *stride = (size_t(w) * size_t(g_masks.bpp) + 31) / 32 * 4;  // the server pads rows to 32 bits
  return plain->size() >= *stride * size_t(h);
}

bool CXScreen::Read(const RECT& rc, ScreenPixels* out) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const uint8_t* data = nullptr;
  size_t stride = 0;
  std::vector<uint8_t> plain;
  if (!Fetch(rc, &data, &stride, &plain)) return false;
  const PixelDecoder decode(g_masks);
  out->width = w;
  out->height = h;
  out->pixels.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = data + stride * size_t(y);
    uint32_t* dst = out->pixels.data() + size_t(y) * size_t(w);
    if (decode.Plain()) {
      std::memcpy(dst, row, size_t(w) * 4);
      for (int x = 0; x < w; ++x) dst[x] &= 0xffffff;
    } else {
      for (int x = 0; x < w; ++x) dst[x] = decode(ReadRaw(row, x, g_masks.bpp));
    }
  }
  return true;
}

bool CXScreen::ReadIntoDib(const RECT& rc, VorDIB* target) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const uint8_t* data = nullptr;
  size_t stride = 0;
  std::vector<uint8_t> plain;
  if (!Fetch(rc, &data, &stride, &plain)) return false;
  CDisplay& display = CDisplay::Instance();
  const bool palette = display.IsPaletteDevice();
  const WORD bits = palette ? 8 : 24;
  const int colours = palette ? 256 : 0;
  const DWORD row = DIBRowBytes(LONG(w), bits);
  const size_t bytes = 40 + size_t(colours) * 4 + size_t(row) * size_t(h);
  auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, bytes)));
  if (!p) return false;
  *p = BITMAPINFOHEADER{40, w, h, 1, bits, BI_RGB, row * DWORD(h), 0, 0, DWORD(colours), 0};
  auto* table = reinterpret_cast<RGBQUAD*>(p + 1);
  BYTE* px = reinterpret_cast<BYTE*>(table + colours);
  const PixelDecoder decode(g_masks);
  if (palette) {
    // The screen's depth: each pixel becomes the system palette slot that shows it.
    PALETTEENTRY sys[256];
    display.GetSystemPaletteEntries(0, 256, sys);
    for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{sys[i].peBlue, sys[i].peGreen, sys[i].peRed, 0};
    uint32_t last = ~0u;
    BYTE lastIndex = 0;
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = data + stride * size_t(y);
      BYTE* d = px + size_t(row) * size_t(h - 1 - y);
      for (int x = 0; x < w; ++x) {
        const uint32_t c = decode(ReadRaw(src, x, g_masks.bpp));
        if (c != last) {
          last = c;
          lastIndex = display.NearestSystemIndex(BYTE(c >> 16), BYTE(c >> 8), BYTE(c));
        }
        d[x] = lastIndex;
      }
    }
  } else {
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = data + stride * size_t(y);
      BYTE* d = px + size_t(row) * size_t(h - 1 - y);
      if (decode.Plain()) {
        for (int x = 0; x < w; ++x, src += 4, d += 3) d[0] = src[0], d[1] = src[1], d[2] = src[2];
      } else {
        for (int x = 0; x < w; ++x, d += 3) {
          const uint32_t c = decode(ReadRaw(src, x, g_masks.bpp));
          d[0] = BYTE(c), d[1] = BYTE(c >> 8), d[2] = BYTE(c >> 16);
        }
      }
    }
  }
  return target->Attach(p, TRUE);
}

bool CXScreen::InsideRect(XWindow w, RECT* out) {
  RECT outer;
  xcb_connection_t* c = C(m_conn);
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (!g || !WindowRect(w, &outer)) {
    free(g);
    return false;
  }
  const int b = g->border_width;
  free(g);
  *out = RECT{outer.left + b, outer.top + b, outer.right - b, outer.bottom - b};
  return true;
}

bool CXScreen::WindowRect(XWindow w, RECT* out) {
  xcb_connection_t* c = C(m_conn);
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (!g) return false;
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, m_root, 0, 0), nullptr);
  if (!t) {
    free(g);
    return false;
  }
  // The outer rectangle takes in the border, as a window rectangle takes in the frame.
  const int b = g->border_width;
  *out = RECT{t->dst_x - b, t->dst_y - b, t->dst_x + g->width + b, t->dst_y + g->height + b};
  free(g);
  free(t);
  return true;
}

bool CXScreen::IsViewable(XWindow w) {
  xcb_connection_t* c = C(m_conn);
  xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  const bool ok = a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
  free(a);
  return ok;
}

std::vector<XWindow> CXScreen::Children(XWindow w) {
  xcb_connection_t* c = C(m_conn);
  std::vector<XWindow> out;
  xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
  if (!t) return out;
  const xcb_window_t* kids = xcb_query_tree_children(t);
  out.assign(kids, kids + xcb_query_tree_children_length(t));
  free(t);
  return out;
}

XWindow CXScreen::Parent(XWindow w) {
  xcb_connection_t* c = C(m_conn);
  xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
  const XWindow p = t ? t->parent : 0;
  free(t);
  return p;
}

XWindow CXScreen::TopLevelOf(XWindow w) {
  for (XWindow p = w; p && p != m_root;) {
    const XWindow up = Parent(p);
    if (up == m_root || up == 0) return p;
    p = up;
  }
  return w;
}

XWindow CXScreen::ClientOf(XWindow frame) {
  if (!m_wmState) return frame;
  xcb_connection_t* c = C(m_conn);
  // Breadth first, a few levels: window managers put the client one or two windows deep.
  std::vector<XWindow> level{frame};
  for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
    std::vector<XWindow> next;
    for (XWindow w : level) {
      xcb_get_property_reply_t* p =
          xcb_get_property_reply(c, xcb_get_property(c, 0, w, m_wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
      const bool has = p && p->type != XCB_NONE;
      free(p);
      if (has) return w;
      for (XWindow k : Children(w)) next.push_back(k);
    }
    level.swap(next);
  }
  return frame;
}

POINT CXScreen::PointerPosition() {
  xcb_connection_t* c = C(m_conn);
  xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, m_root), nullptr);
  POINT pt{r ? r->root_x : 0, r ? r->root_y : 0};
  free(r);
  return pt;
}

bool CXScreen::LeftButtonDown() {
  xcb_connection_t* c = C(m_conn);
  xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, m_root), nullptr);
  const bool down = r && (r->mask & XCB_BUTTON_MASK_1);
  free(r);
  return down;
}

void CXScreen::Sync() { free(xcb_get_input_focus_reply(C(m_conn), xcb_get_input_focus(C(m_conn)), nullptr)); }

}  // namespace capture
