// Scratch storage: private folders, streams written and read back, destroyed, released, and the
// folders of dead processes removed at the next start.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ScratchStorage.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

class ScratchStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tessaran-scratch-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    base_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + base_ + "'").c_str()); }
  std::string base_;
};

TEST_F(ScratchStorage, StreamsInStoragesRoundTrip) {
  int error = -1;
  auto root = CScratchStorage::Create(base_, &error);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(error, 0);
  struct stat st;
  ASSERT_EQ(::stat(root->GetPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(root->GetPath().find(std::to_string(getpid())), std::string::npos);

  auto dib0 = root->CreateStorage("DIB0");
  auto dib1 = root->CreateStorage("DIB1");
  ASSERT_NE(dib0, nullptr);
  ASSERT_NE(dib1, nullptr);
  std::string snapshot(100000, '\0');
  for (size_t i = 0; i < snapshot.size(); ++i) snapshot[i] = char(i * 7);
  auto s1 = dib0->CreateStream("STREAM1");
  ASSERT_NE(s1, nullptr);
  ASSERT_TRUE(s1->Write(snapshot.data(), snapshot.size()));
  auto empty = dib1->CreateStream("STREAM1");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSize(), 0u);

  std::string back(snapshot.size() + 10, 'x');
  ASSERT_TRUE(s1->Seek(0));
  EXPECT_EQ(s1->Read(back.data(), back.size()), (long long)snapshot.size());
  back.resize(snapshot.size());
  EXPECT_EQ(back, snapshot);

  // Creating a stream again gives it empty; destroying an element removes only that one.
  auto again = dib0->CreateStream("STREAM1");
  EXPECT_EQ(again->GetSize(), 0u);
  EXPECT_TRUE(dib0->DestroyElement("STREAM1"));
  EXPECT_FALSE(dib0->DestroyElement("STREAM1"));
  EXPECT_EQ(dib0->OpenStream("STREAM1"), nullptr);
  EXPECT_TRUE(root->DestroyElement("DIB0"));
  EXPECT_FALSE(Exists(dib0->GetPath()));
  EXPECT_TRUE(Exists(dib1->GetPath() + "/STREAM1"));

  // Names are single components.
  for (const char* bad : {"", ".", "..", "a/b", "../DIB1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(root->CreateStorage(bad), nullptr);
    EXPECT_EQ(dib1->CreateStream(bad), nullptr);
    EXPECT_FALSE(root->DestroyElement(bad));
  }
  EXPECT_TRUE(Exists(dib1->GetPath()));

  std::string path = root->GetPath();
  root->Release();
  EXPECT_FALSE(Exists(path));
}

TEST_F(ScratchStorage, DestructorRemovesEverything) {
  std::string path;
  {
    auto root = CScratchStorage::Create(base_);
    ASSERT_NE(root, nullptr);
    path = root->GetPath();
    auto s = root->CreateStorage("PAL0");
    s->CreateStream("STREAM1")->Write("abc", 3);
  }
  EXPECT_FALSE(Exists(path));
}

TEST_F(ScratchStorage, FoldersOfDeadProcessesGoAtTheNextStart) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);

  const std::string dead = base_ + "/tessaran-scratch-" + std::to_string(child) + "-abc123";
  const std::string alive = base_ + "/tessaran-scratch-1-abc123";  // init never ends
  const std::string other = base_ + "/tessaran-other-" + std::to_string(child);
  for (const std::string& d : {dead, alive, other}) ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dead + "/DIB0").c_str(), 0700), 0);
  // A stale folder holding a link out must not take the link's target with it.
  const std::string outside = base_ + "/keep-me";
  ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (dead + "/DIB0/link").c_str()), 0);

  auto root = CScratchStorage::Create(base_);
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(Exists(dead));
  EXPECT_TRUE(Exists(alive));
  EXPECT_TRUE(Exists(other));
  EXPECT_TRUE(Exists(outside));
  // Our own second storage is not taken for a dead one.
  auto second = CScratchStorage::Create(base_);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(Exists(root->GetPath()));
}

TEST_F(ScratchStorage, CreationFailureIsReported) {
  int error = 0;
  EXPECT_EQ(CScratchStorage::Create(base_ + "/missing/deeper", &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  const std::string file = base_ + "/plain";
  std::system(("touch '" + file + "'").c_str());
  EXPECT_EQ(CScratchStorage::Create(file, &error), nullptr);
  EXPECT_EQ(error, ENOTDIR);
}

TEST_F(ScratchStorage, WriteFailureIsReported) {
  auto root = CScratchStorage::Create(base_);
  ASSERT_NE(root, nullptr);
  auto s = root->CreateStream("STREAM1");
  ASSERT_NE(s, nullptr);
  // Past the file-size limit a write fails as on a full disk, and says so.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string data(2000, 'd');
  int error = 0;
  BOOL ok = s->Write(data.data(), data.size(), &error);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, EFBIG);
}

}  // namespace
