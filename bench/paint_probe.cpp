// Whole-program timing on X: from a launch (or a key press sent through XTest) until the screen shows the
// expected picture. The same probe times our program and the peer viewers, so none is favoured.
//
//   paint_probe [--tint a|b] [--steps N --key space|next|right|n] [--gap MS] [--settle MS] [--timeout S]
//               -- COMMAND ARG...
//
// The pictures are tinted: tint a is red-magenta, tint b green-cyan, neither of which the desktop, the window
// frames or a splash shows. A screen row "shows" a tint when it holds a run of pixels of that tint; the picture
// is painted when enough of the probe rows (spread over the screen's height) show it. The rows are read with
// GetImage, all requests sent before the first reply is awaited, about every millisecond.
//
// With --steps the picture named first must be tinted a and the folder's next pictures alternate b, a, b, ...:
// --settle ms (300) after the first paint, and then each time the previous picture is painted (and --gap ms
// more), a key press is sent; the time from the first press until the last picture is painted is reported.
// At the end the program's peak resident memory (VmHWM) is read from /proc before it is stopped.
//
// Output, one line: launch_ms=... [steps=N steps_ms=... step_median_ms=...] vmhwm_kb=...
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

struct Probe {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  std::vector<int> rows;
  int minRun = 24;
  int need = 2;

  // Which tints the probe rows show now: bit 0 tint a, bit 1 tint b (each when `need` rows show it).
  int Look() {
    std::vector<xcb_get_image_cookie_t> cookies;
    for (int y : rows)
      cookies.push_back(
          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, int16_t(y), screen->width_in_pixels, 1, ~0u));
    int countA = 0, countB = 0;
    for (auto cookie : cookies) {
      xcb_get_image_reply_t* r = xcb_get_image_reply(c, cookie, nullptr);
      if (r == nullptr) continue;
      const uint8_t* p = xcb_get_image_data(r);
      const int n = xcb_get_image_data_length(r) / 4;
      int runA = 0, runB = 0;
      bool a = false, b = false;
      for (int i = 0; i < n && !(a && b); ++i) {
        const int bl = p[4 * i], g = p[4 * i + 1], rd = p[4 * i + 2];  // BGRX at depth 24
        runA = (rd >= 130 && g <= 100 && rd - g >= 70 && bl >= 40) ? runA + 1 : 0;
        runB = (g >= 130 && rd <= 100 && g - rd >= 70 && bl >= 40) ? runB + 1 : 0;
        a = a || runA >= minRun;
        b = b || runB >= minRun;
      }
      countA += a;
      countB += b;
      free(r);
    }
    return (countA >= need ? 1 : 0) | (countB >= need ? 2 : 0);
  }

  bool WaitFor(int tint, Clock::time_point deadline, Clock::time_point* when) {
    while (Clock::now() < deadline) {
      const int seen = Look();
      if (tint == 0 ? seen == 0 : (seen & tint) != 0 && (seen & ~tint & 3) == 0) {
        *when = Clock::now();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(700));
    }
    return false;
  }

  xcb_keycode_t KeycodeOf(xcb_keysym_t sym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* m =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), uint8_t(count)), nullptr);
    xcb_keycode_t code = 0;
    if (m != nullptr) {
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(m);
      for (int k = 0; k < count && code == 0; ++k)
        for (int j = 0; j < m->keysyms_per_keycode; ++j)
          if (syms[k * m->keysyms_per_keycode + j] == sym) {
            code = xcb_keycode_t(first + k);
            break;
          }
      free(m);
    }
    return code;
  }

  void Press(xcb_keycode_t code) {
    xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
  }
};

long VmHwmKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

int Usage() {
  std::fputs(
      "usage: paint_probe [--tint a|b] [--steps N --key space|next|right|n] [--gap MS] [--settle MS] "
      "[--timeout S] -- "
      "COMMAND ARG...\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int tint = 1, steps = 0, gapMs = 0, settleMs = 300;
  double timeoutS = 30;
  xcb_keysym_t key = 0x20;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    if (a == "--tint")
      tint = v == "b" ? 2 : 1;
    else if (a == "--steps")
      steps = std::atoi(v.c_str());
    else if (a == "--gap")
      gapMs = std::atoi(v.c_str());
    else if (a == "--settle")
      settleMs = std::atoi(v.c_str());
    else if (a == "--timeout")
      timeoutS = std::atof(v.c_str());
    else if (a == "--key")
      key = v == "next" ? 0xff56 : v == "right" ? 0xff53 : v == "n" ? 0x6e : 0x20;
    else
      return Usage();
  }
  if (i >= argc) return Usage();

  Probe probe;
  probe.c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(probe.c)) {
    std::fputs("paint_probe: cannot open the display\n", stderr);
    return 1;
  }
  probe.screen = xcb_setup_roots_iterator(xcb_get_setup(probe.c)).data;
  if (probe.screen->root_depth != 24) {
    std::fputs("paint_probe: the screen must be 24 bits deep\n", stderr);
    return 1;
  }
  const int h = probe.screen->height_in_pixels;
  for (int k = 0; k < 6; ++k) probe.rows.push_back(h * (15 + 14 * k) / 100);
  xcb_keycode_t code = 0;
  if (steps > 0 && (code = probe.KeycodeOf(key)) == 0) {
    std::fputs("paint_probe: no key code for the key\n", stderr);
    return 1;
  }
  // A picture left on the screen by an earlier run would be counted at once.
  {
    Clock::time_point t;
    if (!probe.WaitFor(0, Clock::now() + std::chrono::seconds(3), &t)) {
      std::fputs("paint_probe: the screen already shows a tinted picture\n", stderr);
      return 1;
    }
  }

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[i], argv + i);
    _exit(127);
  }
  const auto deadline = [&] { return Clock::now() + std::chrono::milliseconds(int(timeoutS * 1000)); };
  Clock::time_point painted;
  if (!probe.WaitFor(tint, deadline(), &painted)) {
    std::fputs("paint_probe: the picture was not painted in time\n", stderr);
    Stop(pid);
    return 1;
  }
  std::printf("launch_ms=%.1f", Ms(start, painted));
  if (steps > 0) {
    std::vector<double> each;
    Clock::time_point first{}, last = painted;
    int expect = tint;
    // The window manager gives the new window the keyboard a moment after it maps; a press before
    // that goes elsewhere. The steps' time starts at the first press, so this wait is not counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    for (int s = 0; s < steps; ++s) {
      if (gapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
      expect ^= 3;
      const Clock::time_point pressed = Clock::now();
      if (s == 0) first = pressed;
      probe.Press(code);
      if (!probe.WaitFor(expect, deadline(), &last)) {
        std::fprintf(stderr, "\npaint_probe: step %d was not painted in time\n", s + 1);
        Stop(pid);
        return 1;
      }
      each.push_back(Ms(pressed, last));
    }
    std::sort(each.begin(), each.end());
    std::printf(" steps=%d steps_ms=%.1f step_median_ms=%.1f", steps, Ms(first, last), each[each.size() / 2]);
  }
  std::printf(" vmhwm_kb=%ld\n", VmHwmKb(pid));
  Stop(pid);
  xcb_disconnect(probe.c);
  return 0;
}
