// The display as the program sees it: colour depth, device capabilities, and on the emulated 8-bit
// palette display the system palette with its static colours and the realisation of logical palettes.
#pragma once

#include <array>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/Types.h"

// Device capability indices.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;

// RASTERCAPS bits.
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

// The twenty static colours of a palette display, as entries 0-9 then 246-255.
extern const std::array<PALETTEENTRY, 20> kStaticColours;

// The screen's measures as the windowing side reports them. A query fills them and says whether it
// could; without one installed (a program without windows) the display keeps its defaults.
struct ScreenMeasures {
  int pixelsPerInch = 0;
  SIZE size{0, 0};
};
using ScreenQuery = bool (*)(ScreenMeasures* out);

class CDisplay {
 public:
  // Where the screen's pixels per inch and size come from (see platform/DisplayScreen.h); null for none.
  static void SetScreenQuery(ScreenQuery query);

  // A logical palette is known to the display by an address that stays the same for its life.
  using PaletteId = const void*;

  // The program's display: true colour unless set otherwise (`--display-bits 8`).
  static CDisplay& Instance();

  CDisplay();
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;

  // 8 gives the emulated palette display, anything else a true-colour one of that depth (16, 24, 32).
  // Either way the system palette starts afresh and every realisation is forgotten.
  void SetBitsPerPixel(int bits);
  int GetBitsPerPixel() const;
  bool IsPaletteDevice() const;

  // What the display's device context reports: BITSPIXEL, PLANES (1), NUMCOLORS (20 on the palette
  // display, -1 in true colour), SIZEPALETTE (256 / 0), NUMRESERVED (20 / 0), COLORRES (18 / 24),
  // RASTERCAPS (RC_PALETTE only on the palette display), LOGPIXELSX/Y, HORZRES, VERTRES.
  int GetDeviceCaps(int index) const;

  // Pixels per inch and screen size: the screen query's when one is installed and answers, else 96
  // and 1024 x 768; a value set here wins (0 goes back to the screen's).
  int GetPixelsPerInch() const;
  void SetPixelsPerInch(int ppi);
  SIZE GetScreenSize() const;
  void SetScreenSize(SIZE size);

  // Copies system palette entries; the static colours stand at 0-9 and 246-255 in both modes, the
  // middle is black until realisations fill it. Returns the number copied.
  UINT GetSystemPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const;
  PALETTEENTRY GetSystemEntry(UINT index) const;

  // Maps a logical palette into the system palette and returns how many of its entries now show
  // another slot or colour than after its previous realisation (all of them the first time).
  // Foreground: the palette takes the whole middle of the system palette, other palettes lose their
  // slots. Background: only the free slots. Entries without PC_NOCOLLAPSE first take an equal colour
  // already there; PC_EXPLICIT entries name a system slot. Without free slots an entry goes to the
  // nearest colour. On a true-colour display nothing is mapped and the result is 0.
  UINT RealizePalette(PaletteId id, const PALETTEENTRY* entries, UINT count, bool background);
  // The palette is mapped afresh at its next realisation.
  void UnrealizePalette(PaletteId id);
  // A deleted palette: forgotten, and its slots are free for others.
  void ReleasePalette(PaletteId id);
  // Changes the system colours of realised PC_RESERVED entries in place; returns how many changed.
  UINT AnimatePalette(PaletteId id, UINT start, UINT count, const PALETTEENTRY* entries);

  // The system slot a logical entry shows as; an unrealised palette or entry goes to the nearest colour
  // of `fallback` (the entry's own colour).
  BYTE MapIndex(PaletteId id, UINT logicalIndex, PALETTEENTRY fallback) const;
  // The slot of the nearest colour among the static and the taken slots.
  BYTE NearestSystemIndex(BYTE red, BYTE green, BYTE blue) const;
  PaletteId GetForegroundPalette() const;
  // Grows whenever a system colour changes; views compare it to know they must redraw.
  unsigned GetPaletteGeneration() const;

 private:
  struct Slot {
    PALETTEENTRY colour{};
    PaletteId owner = nullptr;  // null: static or free
    bool reserved = false;
  };
  struct Realised {
    std::vector<BYTE> map;
    std::vector<PALETTEENTRY> shown;
  };

  void ResetLocked();
  int NearestLocked(BYTE r, BYTE g, BYTE b) const;
  static bool IsStaticSlot(int i) { return i < 10 || i >= 246; }

  mutable std::mutex m_lock;
  int m_bits = 24;
  int m_ppi = 0;
  SIZE m_screen{0, 0};
  std::array<Slot, 256> m_system{};
  std::unordered_map<PaletteId, Realised> m_realised;
  PaletteId m_foreground = nullptr;
  unsigned m_generation = 0;
};
