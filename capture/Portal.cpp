#include "capture/Portal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <atomic>

#include "capture/XScreen.h"
#include "image/VorDIBXIO.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"

namespace capture {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Receives the Response signal of one request.
class CResponse : public QObject {
  Q_OBJECT

 public:
  uint code = 2;
  QVariantMap results;
  bool arrived = false;
 public Q_SLOTS:
  void Response(uint response, const QVariantMap& r) {
    code = response;
    results = r;
    arrived = true;
    emit done();
  }
 Q_SIGNALS:
  void done();
};

}  // namespace

bool UsePortal() {
  if (CXScreen::Instance()) return false;
  // Asked once: the menus ask at every idle moment, and a bus round trip each time would show.
  static const bool portal = [] {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value();
  }();
  return portal;
}

bool KindAvailable(UINT kind, std::string* why) {
  if (!UsePortal()) return true;
  // The portal offers the whole screen, or its own picker of a window or an area; it has no client
  // areas and no frame of a given size.
  if (kind == UINT(res::ID_CAPTURE_CLIENT_AREA) || kind == UINT(res::ID_CAPTURE_FIXED_RECTANGLE)) {
    if (why) *why = LoadString(res::IDS_CAPTURE_NOT_BY_PORTAL);
    return false;
  }
  return true;
}

bool PortalScreenshot(bool interactive, VorDIB* target, int timeoutMs) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  static std::atomic<int> serial{0};
  const QString token = QStringLiteral("tessaran%1").arg(++serial);
  // The request's object path is known before the call, so the answer cannot be missed.
  QString sender = bus.baseService().mid(1);
  sender.replace('.', '_');
  const QString request = kPath + QStringLiteral("/request/") + sender + '/' + token;
  CResponse response;
  QEventLoop loop;
  QObject::connect(&response, &CResponse::done, &loop, &QEventLoop::quit);
  if (!bus.connect(kService, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                   &response, SLOT(Response(uint, QVariantMap))))
    return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      kService, kPath, QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
  call << QString()
       << QVariantMap{{QStringLiteral("handle_token"), token},
                      {QStringLiteral("interactive"), interactive},
                      {QStringLiteral("modal"), true}};
  QDBusPendingCallWatcher watcher(bus.asyncCall(call));
  bool failed = false;
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
    if (watcher.isError()) {
      failed = true;
      loop.quit();
    }
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  if (!response.arrived) loop.exec();
  bus.disconnect(kService, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                 &response, SLOT(Response(uint, QVariantMap)));
  if (failed || !response.arrived || response.code != 0) return false;
  const QUrl uri(response.results.value(QStringLiteral("uri")).toString());
  if (!uri.isLocalFile()) return false;
  VorDIBXIO picture;
  if (!picture.ReadFile(uri.toLocalFile().toStdString())) return false;
  return target->TakeOver(&picture) != FALSE;
}

}  // namespace capture

#include "Portal.moc"
