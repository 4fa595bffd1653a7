// Windows of known colours on the test's X server, the pointer driven through XTest, and the screen as
// xwd reads it.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "image/VorDIB.h"

namespace xtest {

inline void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> px;  // xRGB
  uint32_t At(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// The whole screen through xwd and netpbm's xwdtopnm: the peer our copies are compared with.
inline Screenshot Xwd() {
  Screenshot s;
  FILE* f = popen("xwd -root -silent | xwdtopnm 2>/dev/null", "r");
  if (!f) return s;
  std::string head;
  int fields = 0, c, maxval = 0;
  std::string tok;
  int vals[3] = {0, 0, 0};
  if (fgetc(f) != 'P' || fgetc(f) != '6') {
    pclose(f);
    return s;
  }
  while (fields < 3 && (c = fgetc(f)) != EOF) {
    if (c == '#') {
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
      continue;
    }
    if (c >= '0' && c <= '9') {
      tok += char(c);
    } else if (!tok.empty()) {
      vals[fields++] = std::atoi(tok.c_str());
      tok.clear();
    }
  }
  s.width = vals[0], s.height = vals[1], maxval = vals[2];
  if (maxval != 255) {
    pclose(f);
    return Screenshot{};
  }
  s.px.resize(size_t(s.width) * size_t(s.height));
  for (uint32_t& p : s.px) {
    unsigned char rgb[3];
    if (fread(rgb, 1, 3, f) != 3) break;
    p = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
  }
  pclose(f);
  return s;
}

// The pixel of a 24-bit DIB at (x, y) from the top, as xRGB.
inline uint32_t DibAt(const VorDIB& dib, int x, int y) {
  const BYTE* p = dib.GetPixelAddress(x, y);
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// How many pixels of the image differ from the screenshot's area at (left, top).
inline int Mismatches(const VorDIB& dib, const Screenshot& s, int left, int top) {
  int bad = 0;
  for (int y = 0; y < dib.Height(); ++y)
    for (int x = 0; x < dib.Width(); ++x)
      if (DibAt(dib, x, y) != s.At(left + x, top + y)) ++bad;
  return bad;
}

class Client {
 public:
  Client() {
    c = xcb_connect(nullptr, nullptr);
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  }
  ~Client() {
    for (xcb_window_t w : windows) xcb_destroy_window(c, w);
    xcb_flush(c);
    xcb_disconnect(c);
  }
  bool Ok() const { return c && !xcb_connection_has_error(c); }

  // A window filled by the server with one colour, so it repaints itself at once when uncovered.
  xcb_window_t Window(int x, int y, int w, int h, uint32_t rgb, xcb_window_t parent = 0, bool managed = false) {
    xcb_window_t id = xcb_generate_id(c);
    const uint32_t values[] = {rgb, managed ? 0u : 1u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent ? parent : screen->root, int16_t(x), int16_t(y), uint16_t(w),
                      uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, id);
    Sync();
    windows.push_back(id);
    return id;
  }
  void Sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

  void Move(int x, int y) {
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, int16_t(x), int16_t(y), 0);
    Sync();
    Sleep(30);
  }
  void Button(int button, bool down) {
    xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    Sync();
    Sleep(30);
  }
  void Key(uint8_t keycode, bool down) {
    xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    Sync();
    Sleep(30);
  }
  // The keycode of Shift_L in the server's keyboard map.
  uint8_t ShiftKeycode() {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* r =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, uint8_t(first), uint8_t(count)), nullptr);
    uint8_t found = 0;
    if (r) {
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
      for (int k = 0; k < count && !found; ++k)
        for (int j = 0; j < r->keysyms_per_keycode; ++j)
          if (syms[k * r->keysyms_per_keycode + j] == 0xffe1) found = uint8_t(first + k);
      free(r);
    }
    return found;
  }
  // Waits until someone else holds the pointer grab (a tracker has started).
  bool WaitForGrab(int ms = 3000) {
    for (int waited = 0; waited < ms; waited += 10) {
      xcb_grab_pointer_reply_t* r =
          xcb_grab_pointer_reply(c,
                                 xcb_grab_pointer(c, 0, screen->root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                  XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                 nullptr);
      const int status = r ? r->status : -1;
      free(r);
      if (status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        Sync();
      } else if (status == XCB_GRAB_STATUS_ALREADY_GRABBED) {
        Sleep(50);  // the tracker takes its snapshot and is in its loop
        return true;
      }
      Sleep(10);
    }
    return false;
  }

  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  std::vector<xcb_window_t> windows;
};

// Runs the user's part on a thread of its own while the capture runs on the test's thread.
class Script {
 public:
  explicit Script(std::function<void(Client&)> steps)
      : m_thread([steps] {
          Client client;
          steps(client);
        }) {}
  ~Script() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::thread m_thread;
};

}  // namespace xtest
