// The safe save under the documents' archive: planted links, modes and owners, links written through,
// the targets it refuses, long names, a full disk, and the file errors' messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Strings.h"
#include "platform/docview/SaveLoad.h"
#include "platform/docview/Texts.h"
#include "res/StringTable.h"

namespace {

class SafeSave : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = RegisterStringTable(res::StringTable());
    char name[] = "/tmp/tessaran-safesave-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    RegisterStringTable(previous_);
  }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Names(const std::string& folder = {}) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? dir_ : folder))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static struct stat Lstat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }
  // Saves `text` as a document does; empty when saved, otherwise the framework's message.
  static std::string Save(const std::string& path, const std::string& text) {
    try {
      SaveThroughArchive(path, [&](CArchive& ar) { ar.Write(text.data(), UINT(text.size())); });
      return {};
    } catch (const CException& e) {
      return SaveLoadMessage(&e, true, docview::kFailedToSaveDoc, path);
    }
  }

  std::string dir_;
  std::span<const StringTableEntry> previous_;
};

TEST_F(SafeSave, APlantedLinkAtTheOldAsideNameIsNotFollowed) {
  Put(P("victim.txt"), "secret");
  ASSERT_EQ(::chmod(P("victim.txt").c_str(), 0600), 0);
  Put(P("priv.bmp"), "old");
  ASSERT_EQ(::symlink(P("victim.txt").c_str(), P("priv.bmp.~save").c_str()), 0);
  EXPECT_EQ(Save(P("priv.bmp"), "new"), "");
  EXPECT_EQ(Get(P("victim.txt")), "secret");
  EXPECT_TRUE(S_ISREG(Lstat(P("priv.bmp")).st_mode));
  EXPECT_EQ(Get(P("priv.bmp")), "new");
  EXPECT_TRUE(S_ISLNK(Lstat(P("priv.bmp.~save")).st_mode));
  EXPECT_EQ(Names(), (std::vector<std::string>{"priv.bmp", "priv.bmp.~save", "victim.txt"}));
}

TEST_F(SafeSave, ModeAndOwnerComeFromTheOldFile) {
  for (mode_t mode : {0600, 0640, 0755, 0604}) {
    SCOPED_TRACE(mode);
    Put(P("kept"), "old");
    ASSERT_EQ(::chmod(P("kept").c_str(), mode), 0);
    EXPECT_EQ(Save(P("kept"), "new"), "");
    EXPECT_EQ(Lstat(P("kept")).st_mode & 07777, mode);
    EXPECT_EQ(Get(P("kept")), "new");
  }
  // A new file gets the creation mask's mode, as any program's new file.
  const mode_t old = ::umask(027);
  EXPECT_EQ(Save(P("fresh"), "x"), "");
  ::umask(old);
  EXPECT_EQ(Lstat(P("fresh")).st_mode & 07777, 0640u);
  if (geteuid() == 0) {
    ASSERT_EQ(::chown(P("kept").c_str(), 12345, 23456), 0);
    EXPECT_EQ(Save(P("kept"), "again"), "");
    EXPECT_EQ(Lstat(P("kept")).st_uid, 12345u);
    EXPECT_EQ(Lstat(P("kept")).st_gid, 23456u);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"fresh", "kept"}));
}

TEST_F(SafeSave, ALinkIsWrittenThroughAndStaysALink) {
  std::filesystem::create_directory(P("real"));
  Put(P("real/pic.bmp"), "old");
  ASSERT_EQ(::chmod(P("real/pic.bmp").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("real/pic.bmp", P("link.bmp").c_str()), 0);  // relative to its own folder
  ASSERT_EQ(::symlink(P("link.bmp").c_str(), P("link2.bmp").c_str()), 0);
  EXPECT_EQ(Save(P("link2.bmp"), "new"), "");
  EXPECT_TRUE(S_ISLNK(Lstat(P("link.bmp")).st_mode));
  EXPECT_TRUE(S_ISLNK(Lstat(P("link2.bmp")).st_mode));
  EXPECT_EQ(Get(P("real/pic.bmp")), "new");
  EXPECT_EQ(Lstat(P("real/pic.bmp")).st_mode & 07777, 0600u);
  // A link to a file not there yet makes that file.
  ASSERT_EQ(::symlink("real/later.bmp", P("later.bmp").c_str()), 0);
  EXPECT_EQ(Save(P("later.bmp"), "made"), "");
  EXPECT_TRUE(S_ISLNK(Lstat(P("later.bmp")).st_mode));
  EXPECT_EQ(Get(P("real/later.bmp")), "made");
  EXPECT_EQ(Names(P("real")), (std::vector<std::string>{"later.bmp", "pic.bmp"}));
  // A loop of links is a bad path, not a hang.
  ASSERT_EQ(::symlink("loop-b", P("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", P("loop-b").c_str()), 0);
  EXPECT_EQ(Save(P("loop-a"), "x"), "Failed to save document.\n'" + P("loop-a") + "' is not a valid path.");
}

TEST_F(SafeSave, RefusedTargetsStayAsTheyWere) {
  const std::string failed = "Failed to save document.\n";
  Put(P("readonly.bmp"), "old");
  ASSERT_EQ(::chmod(P("readonly.bmp").c_str(), 0444), 0);
  Put(P("linked.bmp"), "old");
  ASSERT_EQ(::link(P("linked.bmp").c_str(), P("linked-too.bmp").c_str()), 0);
  ASSERT_EQ(::mkfifo(P("pipe").c_str(), 0644), 0);
  std::filesystem::create_directory(P("folder.bmp"));
  const std::string longName(256, 'n');
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {P("readonly.bmp"), "Access to '%1' was denied: the file is read-only or its folder may not be written."},
      {P("linked.bmp"),
       "'%1' has other names (hard links) that saving would separate from it; save it under another name."},
      {P("pipe"), "'%1' is not a regular file (a device, a pipe or a socket) and is not replaced."},
      {P("folder.bmp"), "'%1' is a folder."},
      {P("no/such/folder/x.bmp"), "The folder of '%1' was not found."},
      {P(longName), "The name '%1' is too long."},
  };
  const std::vector<std::string> before = Names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Save(c.path, "new"), failed + FormatText(c.message, c.path));
    EXPECT_EQ(Names(), before);
  }
  EXPECT_EQ(Get(P("readonly.bmp")), "old");
  EXPECT_EQ(Lstat(P("readonly.bmp")).st_mode & 07777, 0444u);
  EXPECT_EQ(Get(P("linked-too.bmp")), "old");
  EXPECT_EQ(Lstat(P("linked.bmp")).st_ino, Lstat(P("linked-too.bmp")).st_ino);
  EXPECT_TRUE(S_ISFIFO(Lstat(P("pipe")).st_mode));

  // A device stays a device. Root, who could replace it, gets a node of its own, so that a broken save
  // never costs the machine its /dev/full.
  std::string device = "/dev/full";
  if (geteuid() == 0) {
    device = P("full");
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  }
  EXPECT_EQ(Save(device, "new"), failed + FormatText(cases[2].message, device));
  EXPECT_TRUE(S_ISCHR(Lstat(device).st_mode));
}

TEST_F(SafeSave, TheLongestLegalNameSaves) {
  const std::string name(255, 'a');
  EXPECT_EQ(Save(P(name), "first"), "");
  EXPECT_EQ(Save(P(name), "second"), "");
  EXPECT_EQ(Get(P(name)), "second");
  EXPECT_EQ(Names(), std::vector<std::string>{name});
}

TEST_F(SafeSave, AFullDiskSaysSoAndKeepsTheOldFile) {
  Put(P("big.bmp"), "old");
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    // A file-size limit fails writes with EFBIG, as a full disk fails them with ENOSPC.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string message = Save(P("big.bmp"), std::string(100000, 'x'));
    if (write(out[1], message.data(), message.size()) < 0) _exit(2);
    _exit(0);
  }
  close(out[1]);
  std::string message;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) message.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(message, "Failed to save document.\nThe disk is full: '" + P("big.bmp") + "' could not be written.");
  EXPECT_EQ(Get(P("big.bmp")), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"big.bmp"});
}

TEST(FileErrorText, EachCauseNamesTheFile) {
  const auto previous = RegisterStringTable(res::StringTable());
  struct Case {
    int cause;
    int osError;
    bool saving;
    std::string text;
  } cases[] = {
      {CFileException::fileNotFound, ENOENT, false, "'f.bmp' was not found."},
      {CFileException::fileNotFound, ENOENT, true, "The folder of 'f.bmp' was not found."},
      {CFileException::badPath, ENOTDIR, false, "'f.bmp' is not a valid path."},
      {CFileException::badPath, ENAMETOOLONG, true, "The name 'f.bmp' is too long."},
      {CFileException::accessDenied, EACCES, false, "Access to 'f.bmp' was denied: it may not be read."},
      {CFileException::accessDenied, EROFS, true,
       "Access to 'f.bmp' was denied: the file is read-only or its folder may not be written."},
      {CFileException::accessDenied, EISDIR, false, "'f.bmp' is a folder."},
      {CFileException::diskFull, ENOSPC, true, "The disk is full: 'f.bmp' could not be written."},
      {CFileException::sharingViolation, EWOULDBLOCK, false, "'f.bmp' is in use by another window or program."},
      {CFileException::hardIO, EIO, false, "'f.bmp' could not be read: " + std::string(std::strerror(EIO)) + "."},
      {CFileException::generic, EXDEV, true,
       "'f.bmp' could not be written: " + std::string(std::strerror(EXDEV)) + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The path given is named, not the one the exception carries (the save's own aside name).
    EXPECT_EQ(FileErrorText(CFileException(c.cause, c.osError, "/tmp/~abc123"), c.saving, "f.bmp"), c.text);
  }
  RegisterStringTable(previous);
}

}  // namespace
