// The single-instance socket against other users: its folder's checks and the peer's uid on both sides.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <atomic>
#include <functional>
#include <thread>

#include "AppFixture.h"

namespace {

constexpr uid_t kNobody = 65534;

// Sets an environment variable for one scope, restoring it after.
class CScopedEnv {
 public:
  CScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~CScopedEnv() {
    if (m_old.isNull())
      qunsetenv(m_name);
    else
      qputenv(m_name, m_old);
  }

 private:
  const char* m_name;
  QByteArray m_old;
};

sockaddr_un Address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  return a;
}

// Runs `body` in a child process as user nobody while this process keeps its events going; the child's
// exit code, -1 when it did not end in time.
int RunAsNobody(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(99);
    _exit(body());
  }
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    QTest::qWait(10);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// A folder anybody may create sockets in.
std::string OpenFolder(const QTemporaryDir& dir) {
  chmod(dir.path().toLocal8Bit().constData(), 0777);
  return dir.path().toStdString();
}

TEST(SocketFolderTest, OnlyAPrivateFolderOfOurOwnHoldsTheSocket) {
  QTemporaryDir tmp;
  const std::string own = tmp.path().toStdString() + "/tessaran-" + std::to_string(getuid());
  CScopedEnv tmpdir("TMPDIR", tmp.path().toUtf8());
  {
    CScopedEnv runtime("XDG_RUNTIME_DIR", {});
    // Made on first use, mode 0700.
    EXPECT_EQ(CTessaranApp::DefaultServerName(), own + "/tessaran.socket");
    struct stat st {};
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(CTessaranApp::DefaultServerName(), own + "/tessaran.socket");
    // Opened up to others: not used.
    chmod(own.c_str(), 0755);
    EXPECT_EQ(CTessaranApp::DefaultServerName(), "");
    rmdir(own.c_str());
    // A link in its place, even to a private folder of ours.
    const std::string target = tmp.path().toStdString() + "/elsewhere";
    mkdir(target.c_str(), 0700);
    ASSERT_EQ(symlink(target.c_str(), own.c_str()), 0);
    EXPECT_EQ(CTessaranApp::DefaultServerName(), "");
    unlink(own.c_str());
    // Made by somebody else (needs root to arrange).
    if (getuid() == 0) {
      mkdir(own.c_str(), 0700);
      ASSERT_EQ(chown(own.c_str(), kNobody, kNobody), 0);
      EXPECT_EQ(CTessaranApp::DefaultServerName(), "");
      rmdir(own.c_str());
    }
  }
  // A private runtime folder is used; one open to others is not.
  QTemporaryDir run;
  CScopedEnv runtime("XDG_RUNTIME_DIR", run.path().toUtf8());
  chmod(run.path().toLocal8Bit().constData(), 0700);
  EXPECT_EQ(CTessaranApp::DefaultServerName(), run.path().toStdString() + "/tessaran.socket");
  chmod(run.path().toLocal8Bit().constData(), 0777);
  EXPECT_EQ(CTessaranApp::DefaultServerName(), own + "/tessaran.socket");
  // No name: no hand-over and no listening.
  EXPECT_FALSE(CTessaranApp::HandOverToRunningInstance({"/tmp/x.bmp"}, ""));
}

TEST_F(AppTest, AServerOfAnotherUserGetsNoFileNames) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a program as another user";
  QTemporaryDir dir;
  const std::string name = OpenFolder(dir) + "/squat.socket";
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  // The squatter listens, answers "OK" and reports how many bytes it was sent.
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(99);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = Address(name);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) _exit(98);
    (void)!write(pipefd[1], "L", 1);
    const int c = accept(fd, nullptr, nullptr);
    (void)!send(c, "OK\n", 3, MSG_NOSIGNAL);  // the other side may be gone already
    char buf[4096];
    pollfd p{c, POLLIN, 0};
    long got = 0;
    while (poll(&p, 1, 1000) > 0) {
      const ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      got += n;
    }
    (void)!write(pipefd[1], got > 0 ? "Y" : "N", 1);
    _exit(0);
  }
  close(pipefd[1]);
  char ready = 0;
  ASSERT_EQ(read(pipefd[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'L');
  EXPECT_FALSE(CTessaranApp::HandOverToRunningInstance({Path("secret.bmp")}, name));
  char sent = 0;
  ASSERT_EQ(read(pipefd[0], &sent, 1), 1);
  EXPECT_EQ(sent, 'N');
  close(pipefd[0]);
  waitpid(pid, nullptr, 0);
  unlink(name.c_str());

  // A live server of another user on our name does not keep us from listening there.
  const pid_t squatter = fork();
  if (squatter == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(99);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = Address(name);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) _exit(98);
    for (;;) {
      const int c = accept(fd, nullptr, nullptr);
      if (c >= 0) close(c);
    }
  }
  struct stat st {};
  for (int i = 0; i < 200 && !(lstat(name.c_str(), &st) == 0 && st.st_uid == kNobody); ++i) usleep(10000);
  ASSERT_EQ(st.st_uid, kNobody);
  EXPECT_TRUE(app_->ListenForOtherStarts(name));
  kill(squatter, SIGKILL);
  waitpid(squatter, nullptr, 0);
  ASSERT_EQ(lstat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(AppTest, AClientOfAnotherUserOpensNothing) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a program as another user";
  QTemporaryDir dir;
  const std::string name = OpenFolder(dir) + "/own.socket";
  ASSERT_TRUE(app_->ListenForOtherStarts(name));
  chmod(name.c_str(), 0777);  // as if the socket's own mode did not keep the other user out
  WriteFile(Path("planted.bmp"), "BM");
  chmod(dir_.path().toLocal8Bit().constData(), 0755);
  const std::string planted = Path("planted.bmp");
  const int code = RunAsNobody([&] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = Address(name);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return 98;
    const std::string message = planted + "\n\n";
    (void)!send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    char buf[16] = {};
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) > 0 && read(fd, buf, sizeof buf) > 0 && std::strncmp(buf, "OK", 2) == 0) return 1;
    return 0;
  });
  EXPECT_EQ(code, 0);
  QTest::qWait(20);
  EXPECT_EQ(app_->GetOpenDocumentCount(), 0);
  // Our own user is still served on the same socket.
  std::atomic<int> result{-1};
  std::thread own([&] { result = CTessaranApp::HandOverToRunningInstance({planted}, name) ? 1 : 0; });
  for (int i = 0; i < 200 && result < 0; ++i) QTest::qWait(10);
  own.join();
  EXPECT_EQ(result, 1);
  QTest::qWait(20);
  EXPECT_EQ(app_->GetOpenDocumentCount(), 1);
}

}  // namespace
