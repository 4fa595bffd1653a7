// A repeating timer behind an interface, so the transition animation and the slide-show delay can be
// stepped by hand in tests instead of waited for.
#pragma once

#include <functional>
#include <memory>

class CTicker {
 public:
  virtual ~CTicker() = default;
  // Starts (or restarts) ticking every `ms` milliseconds; 0 ticks whenever the event loop is idle.
  virtual void Start(int ms) = 0;
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
  // Called on every tick, on the thread the ticker lives on.
  void SetHandler(std::function<void()> handler) { m_handler = std::move(handler); }

 protected:
  void Tick() {
    if (m_handler) m_handler();
  }

 private:
  std::function<void()> m_handler;
};

using TickerFactory = std::function<std::unique_ptr<CTicker>()>;

// A ticker on a QTimer (precise timer type, so 20 ms frames stay 20 ms apart).
std::unique_ptr<CTicker> MakeQtTicker();
