// Captures through the desktop portal, against a portal of our own on a private session bus (CTest runs
// this under dbus-run-session, without an X server).
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "capture/Capture.h"
#include "capture/Portal.h"
#include "capture/XScreen.h"
#include "graphic/DibDoc.h"
#include "platform/Strings.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/WinApp.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

namespace {

// The Screenshot interface: answers each request on its Request object with a picture file, or with the
// code set (1: the user cancelled).
class CFakePortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

 public:
  explicit CFakePortal(QDBusConnection bus) : m_bus(bus) {}
  uint code = 0;
  QString file;
  // One entry per request in order of arrival, so its size also tells how often the portal was
  // asked.
  std::vector<bool> interactive;

 public Q_SLOTS:
  // The request path follows from the caller's bus name and its token, so the caller can know it
  // before the reply. For example :1.42 loses the colon and becomes 1_42, followed by a slash and
  // the token.
  QDBusObjectPath Screenshot(const QString&, const QVariantMap& options) {
    QString sender = message().service().mid(1);
    sender.replace('.', '_');
    const QString path =
        "/org/freedesktop/portal/desktop/request/" + sender + '/' + options.value("handle_token").toString();
    interactive.push_back(options.value("interactive").toBool());
    // The delay lets the reply with the path go out before the signal that carries the answer. The
    // timer belongs to this object and does not fire once it is destroyed.
    QTimer::singleShot(10, this, [this, path] {
      QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
      // Both values are read when the timer fires. Because code is a uint, the signal has the
      // signature of an unsigned number and a map, as the interface requires.
      signal << code << QVariantMap{{"uri", QUrl::fromLocalFile(file).toString()}};
      m_bus.send(signal);
    });
    return QDBusObjectPath(path);
  }

 private:
  // Copies of a QDBusConnection share one connection, so the signal leaves from the one that owns
  // the portal's name.
  QDBusConnection m_bus;
};

class Portal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip keeps the test from running where an X screen would be there to capture from.
    if (capture::CXScreen::Instance() || !QDBusConnection::sessionBus().isConnected())
      GTEST_SKIP() << "needs a session bus and no X server (run under dbus-run-session)";
    res::InitResources();
    // The portal has its own named connection, apart from the shared session one, so the requests
    // really cross the bus.
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fakeportal"));
    portal_ = std::make_unique<CFakePortal>(*bus_);
    // The object is registered before the name, because calls can arrive as soon as the name is
    // owned.
    ASSERT_TRUE(
        bus_->registerObject("/org/freedesktop/portal/desktop", portal_.get(), QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus_->registerService("org.freedesktop.portal.Desktop"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    portal_->file = dir_.filePath("shot.png");
    ASSERT_TRUE(picture.save(portal_->file));
    app_ = std::make_unique<CWinApp>();
    app_->AddDocTemplate(new CMultiDocTemplate(res::IDR_GRAPHICTYPE, LoadString(res::IDR_GRAPHICTYPE),
                                               RUNTIME_CLASS(CDibDoc), nullptr, nullptr));
    CDibDoc::SetEnvironment(&settings_, nullptr);
  }
  void TearDown() override {
    if (app_) app_->CloseAllDocuments(true);
    CDibDoc::SetEnvironment(nullptr, nullptr);
    // Null after a skip. Dropping the connection also gives back its name, so the next SetUp can
    // connect afresh under it.
    if (bus_) {
      bus_->unregisterService("org.freedesktop.portal.Desktop");
      QDBusConnection::disconnectFromBus("fakeportal");
    }
  }
  std::unique_ptr<QDBusConnection> bus_;
  std::unique_ptr<CFakePortal> portal_;
  std::unique_ptr<CWinApp> app_;
  CAppSettings settings_;
  QTemporaryDir dir_;
};

TEST_F(Portal, DesktopWindowAndRectangleComeFromThePortalTheOtherKindsAreNotOffered) {
  ASSERT_TRUE(capture::UsePortal());
  ASSERT_TRUE(Capture(res::ID_CAPTURE_DESKTOP, nullptr, FALSE, FALSE));
  ASSERT_TRUE(Capture(res::ID_CAPTURE_WINDOW, nullptr, FALSE, FALSE));
  ASSERT_TRUE(Capture(res::ID_CAPTURE_RECTANGLE, nullptr, FALSE, FALSE));
  // Only the desktop kind goes without interaction; for a window or a rectangle the user chooses
  // in the portal's own dialog.
  EXPECT_EQ(portal_->interactive, (std::vector<bool>{false, true, true}));
  const auto docs = app_->GetDocuments();
  ASSERT_EQ(docs.size(), 3u);
  auto* doc = dynamic_cast<CDibDoc*>(docs[0]);
  EXPECT_EQ(doc->m_dib.Width(), 40);
  EXPECT_EQ(doc->m_dib.Height(), 30);
  EXPECT_TRUE(doc->IsModified());
  COLORREF c = 0;
  ASSERT_TRUE(doc->m_dib.GetPixelColor(3, 3, &c));
  EXPECT_EQ(c, RGB(10, 200, 30));

  // These kinds are refused with a reason for the user, and Capture itself must fail as well, not
  // just the query.
  for (UINT kind : {UINT(res::ID_CAPTURE_CLIENT_AREA), UINT(res::ID_CAPTURE_FIXED_RECTANGLE)}) {
    std::string why;
    EXPECT_FALSE(capture::KindAvailable(kind, &why));
    EXPECT_EQ(why, "The desktop's screenshot portal cannot capture this kind; it needs an X11 session.");
    EXPECT_FALSE(Capture(kind, nullptr, FALSE, FALSE, SIZE{10, 10}));
  }
  EXPECT_TRUE(capture::KindAvailable(res::ID_CAPTURE_WINDOW));
  EXPECT_EQ(portal_->interactive.size(), 3u);  // the portal was not asked
}

TEST_F(Portal, ACancelledOrUnreadableAnswerOpensNothing) {
  // First the user cancels, then the portal reports success but names a file that does not exist.
  // Both must end in FALSE without an empty document left behind.
  portal_->code = 1;
  EXPECT_FALSE(Capture(res::ID_CAPTURE_WINDOW, nullptr, FALSE, FALSE));
  portal_->code = 0;
  portal_->file = dir_.filePath("missing.png");
  EXPECT_FALSE(Capture(res::ID_CAPTURE_DESKTOP, nullptr, FALSE, FALSE));
  EXPECT_TRUE(app_->GetDocuments().empty());
}

}  // namespace

#include "PortalTest.moc"
