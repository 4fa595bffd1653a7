// The freedesktop trash: the home trash with its records, names kept apart, and a file system's own trash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "platform/Trash.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Trash : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) old_ = old, hadOld_ = true;
    setenv("XDG_DATA_HOME", dir_.filePath("data").toStdString().c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_)
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  std::string File(const std::string& name, const std::string& text) {
    const std::string p = dir_.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(p) << text;
    return p;
  }
  QTemporaryDir dir_;
  std::string old_;
  bool hadOld_ = false;
};

TEST_F(Trash, MovesToTheHomeTrashWithItsRecordAndKeepsNamesApart) {
  const std::string trash = dir_.filePath("data/Trash").toStdString();
  EXPECT_EQ(HomeTrashFolder(), trash);
  const std::string a = File("my photo.jpg", "first");
  ASSERT_EQ(MoveToTrash(a), TrashResult::kMoved);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(Read(trash + "/files/my photo.jpg"), "first");
  const std::string info = Read(trash + "/info/my photo.jpg.trashinfo");
  EXPECT_EQ(
      info.rfind("[Trash Info]\nPath=" + fs::path(a).parent_path().string() + "/my%20photo.jpg\nDeletionDate=", 0), 0u)
      << info;
  EXPECT_EQ(info.size(), info.find("DeletionDate=") + 13 + 19 + 1);  // YYYY-MM-DDThh:mm:ss
  struct stat st {};
  ASSERT_EQ(::stat(trash.c_str(), &st), 0);
  // A second file of the same name gets a name of its own; the first stays.
  File("my photo.jpg", "second");
  ASSERT_EQ(MoveToTrash(a), TrashResult::kMoved);
  EXPECT_EQ(Read(trash + "/files/my photo.jpg"), "first");
  EXPECT_EQ(Read(trash + "/files/my photo.2.jpg"), "second");
  EXPECT_TRUE(fs::exists(trash + "/info/my photo.2.jpg.trashinfo"));
  // A file that is not there is a failure with a reason, and no record is left.
  std::string why;
  EXPECT_EQ(MoveToTrash(a, &why), TrashResult::kFailed);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(trash + "/info"), fs::directory_iterator()), 2);
}

TEST_F(Trash, AnotherFileSystemUsesItsOwnTrashFolder) {
  struct stat shm {
  }, tmp{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir_.path().toUtf8().constData(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable file system at /dev/shm";
  const std::string own = "/dev/shm/.Trash-" + std::to_string(::getuid());
  const bool existed = fs::exists(own);
  const std::string name = "tessaran-trash-test-" + std::to_string(::getpid()) + ".bmp";
  std::ofstream("/dev/shm/" + name) << "BM";
  ASSERT_EQ(MoveToTrash("/dev/shm/" + name), TrashResult::kMoved);
  EXPECT_FALSE(fs::exists("/dev/shm/" + name));
  EXPECT_EQ(Read(own + "/files/" + name), "BM");
  // Paths in a file system's own trash are from its top folder.
  EXPECT_NE(Read(own + "/info/" + name + ".trashinfo").find("\nPath=" + name + "\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(HomeTrashFolder() + "/files/" + name));
  std::error_code ec;
  if (existed) {
    fs::remove(own + "/files/" + name, ec);
    fs::remove(own + "/info/" + name + ".trashinfo", ec);
  } else {
    fs::remove_all(own, ec);
  }
}

}  // namespace
