// The display model: true colour by default, the emulated palette display and its realisation.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <vector>

#include "platform/Display.h"
#include "platform/DisplayScreen.h"

namespace {

std::vector<PALETTEENTRY> Ramp(int n, BYTE flags, int seed) {
  std::vector<PALETTEENTRY> p(n);
  for (int i = 0; i < n; ++i) p[i] = PALETTEENTRY{BYTE(i + seed), BYTE(255 - i), BYTE(i * 3 + seed), flags};
  return p;
}

bool Same(PALETTEENTRY a, PALETTEENTRY b) {
  return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

TEST(Display, TrueColourByDefault) {
  CDisplay d;
  EXPECT_EQ(d.GetBitsPerPixel(), 24);
  EXPECT_FALSE(d.IsPaletteDevice());
  EXPECT_EQ(d.GetDeviceCaps(NUMCOLORS), -1);
  EXPECT_EQ(d.GetDeviceCaps(SIZEPALETTE), 0);
  EXPECT_EQ(d.GetDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
  auto pal = Ramp(16, PC_NOCOLLAPSE, 0);
  EXPECT_EQ(d.RealizePalette(&pal, pal.data(), 16, false), 0u);
  d.SetPixelsPerInch(120);
  d.SetScreenSize(SIZE{1280, 1024});
  EXPECT_EQ(d.GetDeviceCaps(LOGPIXELSX), 120);
  EXPECT_EQ(d.GetDeviceCaps(LOGPIXELSY), 120);
  EXPECT_EQ(d.GetDeviceCaps(HORZRES), 1280);
  EXPECT_EQ(d.GetDeviceCaps(VERTRES), 1024);
  d.SetPixelsPerInch(0);
  EXPECT_GT(d.GetPixelsPerInch(), 0);
}

TEST(Display, EmulatedPaletteDisplayHasTheStaticColours) {
  CDisplay d;
  d.SetBitsPerPixel(8);
  EXPECT_TRUE(d.IsPaletteDevice());
  EXPECT_EQ(d.GetDeviceCaps(BITSPIXEL), 8);
  EXPECT_EQ(d.GetDeviceCaps(NUMCOLORS), 20);
  EXPECT_EQ(d.GetDeviceCaps(SIZEPALETTE), 256);
  EXPECT_NE(d.GetDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
  PALETTEENTRY sys[256];
  ASSERT_EQ(d.GetSystemPaletteEntries(0, 256, sys), 256u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Same(sys[i], kStaticColours[i]));
    EXPECT_TRUE(Same(sys[246 + i], kStaticColours[10 + i]));
  }
  EXPECT_TRUE(Same(sys[7], PALETTEENTRY{192, 192, 192, 0}));
  EXPECT_TRUE(Same(sys[246], PALETTEENTRY{255, 251, 240, 0}));
  EXPECT_TRUE(Same(sys[255], PALETTEENTRY{255, 255, 255, 0}));
  EXPECT_EQ(d.GetSystemPaletteEntries(250, 20, sys), 6u);
}

TEST(Display, ForegroundTakesTheMiddleBackgroundGetsWhatIsLeft) {
  CDisplay d;
  d.SetBitsPerPixel(8);
  auto first = Ramp(200, PC_NOCOLLAPSE, 1);
  auto second = Ramp(100, PC_NOCOLLAPSE, 101);

  EXPECT_EQ(d.RealizePalette(&first, first.data(), 200, false), 200u);
  EXPECT_EQ(d.GetForegroundPalette(), &first);
  EXPECT_TRUE(Same(d.GetSystemEntry(10), first[0]));
  EXPECT_TRUE(Same(d.GetSystemEntry(209), first[199]));
  EXPECT_EQ(d.RealizePalette(&first, first.data(), 200, false), 0u);  // nothing changed

  // In the background the second palette gets the 36 slots left; the rest go to nearest colours.
  EXPECT_EQ(d.RealizePalette(&second, second.data(), 100, true), 100u);
  EXPECT_TRUE(Same(d.GetSystemEntry(210), second[0]));
  EXPECT_TRUE(Same(d.GetSystemEntry(245), second[35]));
  EXPECT_EQ(d.MapIndex(&second, 35, second[35]), 245);
  BYTE nearest = d.MapIndex(&second, 99, second[99]);
  EXPECT_EQ(nearest, d.NearestSystemIndex(second[99].peRed, second[99].peGreen, second[99].peBlue));
  EXPECT_TRUE(Same(d.GetSystemEntry(10), first[0]));  // the foreground keeps its slots

  // The second comes to the foreground: it now owns the middle, and the first must re-realise.
  unsigned generation = d.GetPaletteGeneration();
  EXPECT_GT(d.RealizePalette(&second, second.data(), 100, false), 0u);
  EXPECT_TRUE(Same(d.GetSystemEntry(10), second[0]));
  EXPECT_GT(d.GetPaletteGeneration(), generation);
  EXPECT_GT(d.RealizePalette(&first, first.data(), 200, true), 0u);
  EXPECT_TRUE(Same(d.GetSystemEntry(110), first[0]));

  // A released palette's slots are free again.
  d.ReleasePalette(&second);
  auto third = Ramp(10, PC_NOCOLLAPSE, 77);
  d.RealizePalette(&third, third.data(), 10, true);
  EXPECT_EQ(d.MapIndex(&third, 0, third[0]), 10);
}

TEST(Display, CollapsingExplicitAndReservedEntries) {
  CDisplay d;
  d.SetBitsPerPixel(8);
  std::vector<PALETTEENTRY> pal = {
      {255, 255, 255, 0},            // equal to a static colour: shares its slot
      {255, 255, 255, PC_NOCOLLAPSE},  // asks for a slot of its own
      {12, 34, 56, 0},
      {12, 34, 56, 0},               // collapses onto the entry before
      {3, 0, 0, PC_EXPLICIT},        // system slot 3
      {1, 2, 3, PC_RESERVED},        // for animation
  };
  EXPECT_EQ(d.RealizePalette(&pal, pal.data(), UINT(pal.size()), false), UINT(pal.size()));
  EXPECT_EQ(d.MapIndex(&pal, 0, pal[0]), 255);
  EXPECT_EQ(d.MapIndex(&pal, 1, pal[1]), 10);
  EXPECT_EQ(d.MapIndex(&pal, 2, pal[2]), 11);
  EXPECT_EQ(d.MapIndex(&pal, 3, pal[3]), 11);
  EXPECT_EQ(d.MapIndex(&pal, 4, pal[4]), 3);
  EXPECT_EQ(d.MapIndex(&pal, 5, pal[5]), 12);

  // Only the reserved entry animates, in place.
  unsigned generation = d.GetPaletteGeneration();
  PALETTEENTRY animated[2] = {{9, 9, 9, PC_RESERVED}, {200, 100, 50, PC_RESERVED}};
  EXPECT_EQ(d.AnimatePalette(&pal, 4, 2, animated), 1u);
  EXPECT_TRUE(Same(d.GetSystemEntry(12), animated[1]));
  EXPECT_FALSE(Same(d.GetSystemEntry(3), animated[0]));
  EXPECT_GT(d.GetPaletteGeneration(), generation);
  // A reserved slot is never handed out as the nearest colour for others.
  EXPECT_NE(d.NearestSystemIndex(200, 100, 50), 12);

  // Back to true colour forgets it all.
  d.SetBitsPerPixel(24);
  d.SetBitsPerPixel(8);
  EXPECT_EQ(d.GetForegroundPalette(), nullptr);
  EXPECT_TRUE(Same(d.GetSystemEntry(10), PALETTEENTRY{0, 0, 0, 0}));
}

}  // namespace

// With the windowing side's query installed, what comes back must be the screen's own; without one,
// the defaults.
TEST(Display, ScreenMeasuresComeFromThePrimaryScreen) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  CDisplay d;
  CDisplay::SetScreenQuery(nullptr);
  EXPECT_EQ(d.GetPixelsPerInch(), 96);
  EXPECT_EQ(d.GetScreenSize().cx, 1024);
  InstallScreenQuery();
  EXPECT_EQ(d.GetPixelsPerInch(), int(screen->logicalDotsPerInch() + 0.5));
  const SIZE size = d.GetScreenSize();
  EXPECT_EQ(size.cx, screen->size().width());
  EXPECT_EQ(size.cy, screen->size().height());
}
