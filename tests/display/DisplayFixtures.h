// Shared pieces of the display tests: tickers stepped by hand, pictures with their display bitmaps,
// and pumping the event loop.
#pragma once

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "display/Ticker.h"
#include "image/DibFixtures.h"
#include "image/VorDIBXIO.h"
#include "image/VorPalette.h"
#include "imaging/Transitions.h"

// A ticker that ticks only when told to.
class CFakeTicker : public CTicker {
 public:
  explicit CFakeTicker(std::vector<CFakeTicker*>* registry) : m_registry(registry) { registry->push_back(this); }
  ~CFakeTicker() override { std::erase(*m_registry, this); }
  void Start(int ms) override {
    period = ms;
    active = true;
    ++starts;
  }
  void Stop() override { active = false; }
  bool IsActive() const override { return active; }
  // One tick, as the timer would give it when running.
  void Fire() {
    if (active) Tick();
  }

  int period = -1;
  bool active = false;
  int starts = 0;

 private:
  std::vector<CFakeTicker*>* m_registry;
};

// The fake tickers of the windows under test; the animation is the one started at the frame time.
class CFakeTickers {
 public:
  TickerFactory Factory() {
    return [this] { return std::make_unique<CFakeTicker>(&m_all); };
  }
  CFakeTicker* Animation() const { return Find(true); }
  // The slide-show timer: the ticker that is not the animation.
  CFakeTicker* SlideTimer() const { return Find(false); }
  size_t Count() const { return m_all.size(); }
  // Steps the animation to its end.
  void FinishAnimation() {
    for (int i = 0; i < 100 && Animation() && Animation()->active; ++i) Animation()->Fire();
  }

 private:
  CFakeTicker* Find(bool animation) const {
    for (CFakeTicker* t : m_all)
      if ((t->period == imaging::TransitionFrameMs()) == animation && t->period != -1) return t;
    return nullptr;
  }
  std::vector<CFakeTicker*> m_all;
};

// Lets queued calls, paints and deferred deletes happen.
inline void Pump() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// An image with its display bitmap and palette, as a graphic document holds them.
struct Picture {
  std::unique_ptr<VorDIBXIO> image = std::make_unique<VorDIBXIO>();
  std::unique_ptr<CBitmap> bitmap = std::make_unique<CBitmap>();
  std::unique_ptr<VorPalette> palette = std::make_unique<VorPalette>();
};

// A 24-bit picture whose pixel (x, y), y from the top, has the colour `colour(x, y)` (0xRRGGBB).
inline Picture MakePicture(int w, int h, const std::function<unsigned(int, int)>& colour) {
  Picture p;
  p.image->Attach(MakeDib(w, h, 24), TRUE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned c = colour(x, y);
      BYTE* px = p.image->GetPixelAddress(x, y);
      px[0] = BYTE(c), px[1] = BYTE(c >> 8), px[2] = BYTE(c >> 16);
    }
  p.image->CreateDisplayBitmap(p.bitmap.get(), p.palette.get(), kDitherNone);
  return p;
}

inline Picture SolidPicture(int w, int h, unsigned rgb) {
  return MakePicture(w, h, [rgb](int, int) { return rgb; });
}

// 0xRRGGBB of a grabbed pixel.
inline unsigned PixelAt(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }

// A COLORREF (red in the low byte) of 0xRRGGBB.
constexpr unsigned ColorRefOf(unsigned rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }
