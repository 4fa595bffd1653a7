// The X server as the capture sees it: one connection of our own, the screen's pixels (through shared
// memory where the server offers it), the window tree and the pointer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

class VorDIB;

namespace capture {

using XWindow = uint32_t;

// A screen area read as 32-bit xRGB, rows top-down, `width` pixels a row.
struct ScreenPixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

class CXScreen {
 public:
  // The process's connection to $DISPLAY; null when there is no X server to talk to.
  static CXScreen* Instance();
  // For tests and the benchmark: whether reads go through shared memory.
  static void UseSharedMemory(bool use);

  ~CXScreen();
  CXScreen(const CXScreen&) = delete;
  CXScreen& operator=(const CXScreen&) = delete;

  XWindow Root() const { return m_root; }
  SIZE ScreenSize() const { return m_size; }
  int Depth() const { return m_depth; }
  bool HasSharedMemory() const { return m_shmOk && m_useShm; }

  // Reads the area (already within the screen) from the root window: what the user sees.
  bool Read(const RECT& rc, ScreenPixels* out);
  // The same straight into a 24-bit packed DIB (or 8-bit on the palette display).
  bool ReadIntoDib(const RECT& rc, VorDIB* target);

  // A window's outer rectangle on the screen; false when it is gone.
  bool WindowRect(XWindow w, RECT* out);
  // Its inside, without the border.
  bool InsideRect(XWindow w, RECT* out);
  // Whether the window is mapped and all its ancestors too.
  bool IsViewable(XWindow w);
  // Children bottom to top, as the server stacks them.
  std::vector<XWindow> Children(XWindow w);
  XWindow Parent(XWindow w);
  // The application's own window inside a window manager's frame (the one carrying WM_STATE), or the
  // window itself when none is found.
  XWindow ClientOf(XWindow frame);
  // The root-level ancestor of a window (its frame when a window manager reparented it).
  XWindow TopLevelOf(XWindow w);

  POINT PointerPosition();
  // The left button as the server knows it; the toolkit does not see the releases our grabs take.
  bool LeftButtonDown();
  // The whole request stream handled by the server.
  void Sync();
  void* Connection() const { return m_conn; }

 private:
  CXScreen() = default;
  bool Open();
  bool ReadShm(const RECT& rc, const uint8_t** data, size_t* stride);
  bool ReadPlain(const RECT& rc, std::vector<uint8_t>* bytes);
  // The rectangle's rows from the server (through shared memory where offered, else into *plain);
  // false for a rectangle not wholly on the screen.
  bool Fetch(const RECT& rc, const uint8_t** data, size_t* stride, std::vector<uint8_t>* plain);

  void* m_conn = nullptr;
  XWindow m_root = 0;
  SIZE m_size{0, 0};
  int m_depth = 24;
  uint32_t m_wmState = 0;
  bool m_shmOk = false;
  bool m_useShm = true;
  uint32_t m_shmSeg = 0;
  int m_shmId = -1;
  uint8_t* m_shmAddr = nullptr;
  size_t m_shmSize = 0;
};

}  // namespace capture
