// The display model: true colour, or the emulated palette display with its system palette.
#include "platform/Display.h"

#include <atomic>
#include <climits>

// Answers capability and screen questions and, at 8 bits, emulates a 256-slot system palette.
// RealizePalette claims slots in m_system for a logical palette and records the resulting
// index-to-slot map in m_realised, which MapIndex and AnimatePalette then read. Instance state is
// guarded by m_lock, which is not recursive: methods ending in Locked expect it held, and public
// methods that take it must not call one another while holding it.
const std::array<PALETTEENTRY, 20> kStaticColours = {{
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
}};

namespace {

bool SameColour(PALETTEENTRY a, PALETTEENTRY b) {
  return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

// Squared distance ranks colours as the true distance would, without a root; its maximum, 3 * 255
// * 255 = 195075, fits an int.
int Distance(PALETTEENTRY a, BYTE r, BYTE g, BYTE b) {
  int dr = a.peRed - r, dg = a.peGreen - g, db = a.peBlue - b;
  return dr * dr + dg * dg + db * db;
}

// Atomic because it is static and read without m_lock.
std::atomic<ScreenQuery> g_screenQuery{nullptr};

bool AskScreen(ScreenMeasures* out) {
  const ScreenQuery query = g_screenQuery.load();
  return query != nullptr && query(out);
}

}  // namespace

void CDisplay::SetScreenQuery(ScreenQuery query) { g_screenQuery = query; }

CDisplay& CDisplay::Instance() {
  static CDisplay display;
  return display;
}

CDisplay::CDisplay() { ResetLocked(); }

void CDisplay::ResetLocked() {
  for (int i = 0; i < 256; ++i) m_system[i] = Slot{};
  // The table's second half goes to the top end: kStaticColours[10] lands in slot 246 and
  // kStaticColours[19] in slot 255.
  for (int i = 0; i < 10; ++i) {
    m_system[i].colour = kStaticColours[i];
    m_system[246 + i].colour = kStaticColours[10 + i];
  }
  m_realised.clear();
  m_foreground = nullptr;
  // Counts on instead of restarting, so a view holding an earlier number notices the reset.
  ++m_generation;
}

void CDisplay::SetBitsPerPixel(int bits) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Depths other than 8, 16 and 32 become 24, so 4 or 0 gives true colour.
  m_bits = bits == 8 ? 8 : (bits == 16 || bits == 32 ? bits : 24);
  ResetLocked();
}

int CDisplay::GetBitsPerPixel() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bits;
}

bool CDisplay::IsPaletteDevice() const { return GetBitsPerPixel() == 8; }

int CDisplay::GetDeviceCaps(int index) const {
  const bool palette = IsPaletteDevice();
  switch (index) {
    case BITSPIXEL: return GetBitsPerPixel();
    case PLANES: return 1;
    case NUMCOLORS: return palette ? 20 : -1;
    case SIZEPALETTE: return palette ? 256 : 0;
    case NUMRESERVED: return palette ? 20 : 0;
    case COLORRES: return palette ? 18 : 24;
    case RASTERCAPS:
      return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB | (palette ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY: return GetPixelsPerInch();
    case HORZRES: return GetScreenSize().cx;
    case VERTRES: return GetScreenSize().cy;
    default: return 0;
  }
}

int CDisplay::GetPixelsPerInch() const {
  {
    // The inner scope drops the lock before the query runs, so a query that calls back into the
    // display cannot deadlock.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_ppi > 0) return m_ppi;
  }
  if (ScreenMeasures m; AskScreen(&m) && m.pixelsPerInch > 0) return m.pixelsPerInch;
  return 96;
}

void CDisplay::SetPixelsPerInch(int ppi) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_ppi = ppi > 0 ? ppi : 0;
}

SIZE CDisplay::GetScreenSize() const {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_screen.cx > 0 && m_screen.cy > 0) return m_screen;
  }
  if (ScreenMeasures m; AskScreen(&m) && m.size.cx > 0 && m.size.cy > 0) return m.size;
  return SIZE{1024, 768};
}

void CDisplay::SetScreenSize(SIZE size) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Stored unchecked: GetScreenSize uses it only when both sides are positive, so {800, 0} falls
  // back to the query like {0, 0}.
  m_screen = size;
}

UINT CDisplay::GetSystemPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (start >= 256) return 0;
  // Written as a subtraction so a huge count cannot wrap; start 250 with count 10 copies 6.
  if (count > 256 - start) count = 256 - start;
  for (UINT i = 0; i < count; ++i) out[i] = m_system[start + i].colour;
  return count;
}

PALETTEENTRY CDisplay::GetSystemEntry(UINT index) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return index < 256 ? m_system[index].colour : PALETTEENTRY{};
}

int CDisplay::NearestLocked(BYTE r, BYTE g, BYTE b) const {
  int best = 0, bestDistance = INT_MAX;
  for (int i = 0; i < 256; ++i) {
    const Slot& s = m_system[i];
    // Free slots keep leftover colours that the next claim may overwrite, and reserved ones can be
    // animated, so neither is a lasting match. Static slots always qualify, so a valid slot comes
    // back; on a tie the lowest index wins.
    if (!IsStaticSlot(i) && (s.owner == nullptr || s.reserved)) continue;
    int d = Distance(s.colour, r, g, b);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

BYTE CDisplay::NearestSystemIndex(BYTE red, BYTE green, BYTE blue) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return BYTE(NearestLocked(red, green, blue));
}

UINT CDisplay::RealizePalette(PaletteId id, const PALETTEENTRY* entries, UINT count, bool background) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_bits != 8 || id == nullptr) return 0;

  // The foreground palette comes first: everyone else's middle slots become free.
  for (int i = 10; i < 246; ++i) {
    Slot& s = m_system[i];
    // Only ownership is dropped. The colour stays, so claiming the slot again for the same colour
    // does not count as a system change.
    if (s.owner == id || (!background && s.owner != nullptr)) s = Slot{s.colour, nullptr, false};
  }
  if (!background) m_foreground = id;
  else if (m_foreground == id) m_foreground = nullptr;

  Realised fresh;
  fresh.map.resize(count);
  fresh.shown.resize(count);
  bool systemChanged = false;
  // Shared by all entries: slots are only taken during this loop, never freed, so each search
  // resumes where the last one stopped.
  int nextFree = 10;
  for (UINT i = 0; i < count; ++i) {
    const PALETTEENTRY e = entries[i];
    int slot = -1;
    if (e.peFlags & PC_EXPLICIT) {
      // Here peRed is a slot number, not a colour; being a byte it stays within 0-255. The slot's
      // owner is left as it is.
      slot = e.peRed;
    } else {
      // Duplicates collapse here too: a second equal entry finds the slot the first just claimed.
      // Reserved entries need a slot of their own, since animating a shared one would recolour
      // other entries.
      if (!(e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED))) {
        for (int j = 0; j < 256 && slot < 0; ++j) {
          const Slot& s = m_system[j];
          if ((IsStaticSlot(j) || (s.owner != nullptr && !s.reserved)) && SameColour(s.colour, e)) slot = j;
        }
      }
      while (slot < 0 && nextFree < 246) {
        if (m_system[nextFree].owner == nullptr) {
          slot = nextFree;
          Slot& s = m_system[slot];
          if (!SameColour(s.colour, e)) systemChanged = true;
          s.colour = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
          s.owner = id;
          s.reserved = (e.peFlags & PC_RESERVED) != 0;
        }
        ++nextFree;
      }
      // The middle is full, so the entry borrows the closest slot without owning it.
      if (slot < 0) slot = NearestLocked(e.peRed, e.peGreen, e.peBlue);
    }
    fresh.map[i] = BYTE(slot);
    fresh.shown[i] = m_system[slot].colour;
  }

  UINT changed = 0;
  auto old = m_realised.find(id);
  for (UINT i = 0; i < count; ++i) {
    // Must run before the new map replaces the old one. Entries beyond the old map's length count
    // as changed, so growing from 16 to 20 entries gives at least 4.
    bool same = old != m_realised.end() && i < old->second.map.size() && old->second.map[i] == fresh.map[i] &&
                SameColour(old->second.shown[i], fresh.shown[i]);
    if (!same) ++changed;
  }
  m_realised[id] = std::move(fresh);
  if (systemChanged) ++m_generation;
  return changed;
}

void CDisplay::UnrealizePalette(PaletteId id) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Slots keep their owner until the next realisation, which then counts every entry as changed.
  m_realised.erase(id);
}

void CDisplay::ReleasePalette(PaletteId id) {
  std::lock_guard<std::mutex> guard(m_lock);
  // The id is an address that may be reused, so map, slots and foreground mark must all go, or a
  // later palette there would inherit them.
  m_realised.erase(id);
  for (int i = 10; i < 246; ++i)
    if (m_system[i].owner == id) m_system[i] = Slot{m_system[i].colour, nullptr, false};
  if (m_foreground == id) m_foreground = nullptr;
}

UINT CDisplay::AnimatePalette(PaletteId id, UINT start, UINT count, const PALETTEENTRY* entries) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_realised.find(id);
  if (it == m_realised.end()) return 0;
  Realised& r = it->second;
  UINT changed = 0;
  for (UINT k = 0; k < count && start + k < r.map.size(); ++k) {
    Slot& s = m_system[r.map[start + k]];
    // Skips entries that borrowed another slot, or whose slot was since taken by another palette.
    if (s.owner != id || !s.reserved) continue;
    const PALETTEENTRY e = entries[k];
    if (!SameColour(s.colour, e)) {
      s.colour = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
      ++changed;
    }
    // Keeps the record in step, so the next RealizePalette compares against the animated colour.
    r.shown[start + k] = s.colour;
  }
  if (changed) ++m_generation;
  return changed;
}

BYTE CDisplay::MapIndex(PaletteId id, UINT logicalIndex, PALETTEENTRY fallback) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_realised.find(id);
  if (it != m_realised.end() && logicalIndex < it->second.map.size()) return it->second.map[logicalIndex];
  return BYTE(NearestLocked(fallback.peRed, fallback.peGreen, fallback.peBlue));
}

CDisplay::PaletteId CDisplay::GetForegroundPalette() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_foreground;
}

unsigned CDisplay::GetPaletteGeneration() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_generation;
}
