// The Qt timer behind CTicker.
#include "display/Ticker.h"

#include <QTimer>

namespace {

class CQtTicker : public CTicker {
 public:
  CQtTicker() {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
  }
  void Start(int ms) override { m_timer.start(ms < 0 ? 0 : ms); }
  void Stop() override { m_timer.stop(); }
  bool IsActive() const override { return m_timer.isActive(); }

 private:
  QTimer m_timer;
};

}  // namespace

std::unique_ptr<CTicker> MakeQtTicker() { return std::make_unique<CQtTicker>(); }
