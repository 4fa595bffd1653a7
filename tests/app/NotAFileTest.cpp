// Devices and FIFOs given as documents: refused at once with their own message, never read.
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AppFixture.h"

namespace {

// Opens the FIFO for writing after a while, so that a reader blocked in open() gets going again and the
// test fails instead of hanging.
class CFifoRescue {
 public:
  explicit CFifoRescue(std::string path) : m_path(std::move(path)) {
    m_thread = std::thread([this] {
      for (int i = 0; i < 300 && !m_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (m_done) return;
      m_rescued = true;
      const int fd = ::open(m_path.c_str(), O_WRONLY);
      if (fd >= 0) ::close(fd);
    });
  }
  ~CFifoRescue() {
    m_done = true;
    m_thread.join();
  }
  bool Rescued() const { return m_rescued; }

 private:
  std::string m_path;
  std::atomic<bool> m_done{false}, m_rescued{false};
  std::thread m_thread;
};

TEST_F(AppTest, AFifoOrADeviceOpensNoDocumentAndDoesNotBlock) {
  const std::string fifo = Path("pipe.bmp");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  CFifoRescue rescue(fifo);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(app_->OpenDocumentFile(path), nullptr);
    const auto q = script_.Questions();
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q.back().text, "'" + path + "' is not a file.");
  }
  // The document's own open, past the type test, refuses it the same way.
  CTestGraphicDoc doc;
  EXPECT_FALSE(doc.OnOpenDocument(fifo));
  EXPECT_EQ(script_.Questions().back().text, "'" + fifo + "' is not a file.");
  EXPECT_FALSE(rescue.Rescued());
  EXPECT_EQ(app_->GetOpenDocumentCount(), 0);
}

}  // namespace
