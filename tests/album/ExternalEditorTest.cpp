// The editor of a file's type found in the table, and started with the file as exactly one argument.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "album/ExternalEditor.h"
#include "platform/ScriptedPrompt.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

namespace {

using Args = std::vector<std::string>;

const std::string kNoEditor = "No associated editor for file type.";

class ExternalEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = RegisterStringTable(res::StringTable());
    ASSERT_TRUE(dir_.isValid());
    // The editor: writes its arguments one per line next to itself, then renames the list into
    // place, so a reader never sees half of it.
    editor_ = dir_.filePath("my editor").toStdString();
    std::ofstream out(editor_);
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.args\"\n";
    out.close();
    ASSERT_EQ(chmod(editor_.c_str(), 0755), 0);
  }
  void TearDown() override { RegisterStringTable(previous_); }

  std::string ArgsFile() const { return editor_ + ".args"; }

  // The arguments the editor received, once it has written them; false when it did not run within
  // ten seconds.
  bool WaitForArgs(Args* args) {
    QElapsedTimer timer;
    timer.start();
    struct stat st;
    while (::stat(ArgsFile().c_str(), &st) != 0) {
      if (timer.elapsed() > 10000) return false;
      QThread::msleep(10);
    }
    std::ifstream in(ArgsFile());
    args->clear();
    for (std::string line; std::getline(in, line);) args->push_back(line);
    std::remove(ArgsFile().c_str());
    return true;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& q : script_.Questions()) {
      EXPECT_EQ(q.kind, CScriptedPrompt::Question::Message);
      EXPECT_EQ(q.type, MB_OK | MB_ICONEXCLAMATION) << q.text;
      texts.push_back(q.text);
    }
    return texts;
  }

  std::span<const StringTableEntry> previous_;
  QTemporaryDir dir_;
  std::string editor_;
  CScriptedPrompt script_;
  CScopedPrompter scoped_{&script_};
};

TEST(EditorFileType, ExtensionOfTheNameOnly) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/pics/X.Bmp", "Bmp"},
      {"/pics/README", ""},
      {"/my.pics/README", ""},  // the folder's dot is no extension
      {"/my.pics/a.b.jpeg", "jpeg"},
      {"/pics/name.", ""},
      {"photo.gif", "gif"},
      {"/pics/.hidden", "hidden"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(EditorFileType(c.path), c.type);
  }
}

TEST(FindEditorRow, FirstRowOfTheTypeIgnoringCase) {
  const std::vector<std::string> table = {"gif|/gif|%f|0", "bmp|/first|-a %f|0", "BMP|/second|%f|1",
                                          "|/no extension|%f|1"};
  struct Case {
    const char* type;
    int row;
    const char* program;
  } cases[] = {
      {"Bmp", 1, "/first"}, {"BMP", 1, "/first"}, {"GIF", 0, "/gif"}, {"", 3, "/no extension"}, {"jpg", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CEditorEntry entry;
    EXPECT_EQ(FindEditorRow(table, c.type, &entry), c.row);
    EXPECT_EQ(entry.m_strProgram, c.program);
  }
  // Without a row of empty type a file without extension has no editor.
  CEditorEntry entry;
  EXPECT_EQ(FindEditorRow({"bmp|/first|%f|0"}, EditorFileType("/pics/README"), &entry), -1);
  EXPECT_EQ(FindEditorRow({}, "bmp", &entry), -1);
}

TEST_F(ExternalEditorTest, FirstMatchingRowStartsItsEditorWithTheFile) {
  // Were the second row taken, its program could not start and a message would follow.
  const std::string path = dir_.filePath("X.Bmp").toStdString();
  LaunchEditorForFile({"bmp|" + editor_ + "|--open %f|1", "BMP|/no/such/editor|%f|0"}, path);
  Args args;
  ASSERT_TRUE(WaitForArgs(&args));
  EXPECT_EQ(args, (Args{"--open", path}));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ExternalEditorTest, NoRowForTheTypeIsReported) {
  const std::vector<std::string> table = {"bmp|" + editor_ + "|%f|0"};
  LaunchEditorForFile(table, dir_.filePath("a.gif").toStdString());
  LaunchEditorForFile(table, dir_.filePath("README").toStdString());
  LaunchEditorForFile({}, dir_.filePath("a.bmp").toStdString());
  EXPECT_EQ(Messages(), (std::vector<std::string>{kNoEditor, kNoEditor, kNoEditor}));
  struct stat st;
  EXPECT_NE(::stat(ArgsFile().c_str(), &st), 0) << "no editor may run";
}

TEST_F(ExternalEditorTest, CommandLineShapesTheArguments) {
  const std::string plain = "/pics/a.bmp";
  // Blanks, quotes and shell characters stay inside the one argument of the path.
  const std::string odd = dir_.filePath("my \"best\" it's; $(touch pwned) `id`.bmp").toStdString();
  struct Case {
    std::string commandLine;
    std::string path;
    Args args;
  } cases[] = {
      {"", plain, {}},  // the program alone
      {"   ", plain, {}},
      {"-n", plain, {"-n"}},  // without %f the file is not passed
      {"/e %f /q", plain, {"/e", plain, "/q"}},
      {"%f", odd, {odd}},
      {"--file=%f -x", odd, {"--file=" + odd, "-x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    CEditorEntry entry;
    ASSERT_TRUE(entry.FromText("bmp|" + editor_ + "|" + c.commandLine + "|0"));
    ASSERT_TRUE(entry.Launch(c.path)) << entry.m_strError;
    EXPECT_GT(entry.m_nResult, 0);
    EXPECT_TRUE(entry.m_strError.empty());
    Args args;
    ASSERT_TRUE(WaitForArgs(&args));
    EXPECT_EQ(args, c.args);
  }
  EXPECT_FALSE(QFile::exists(dir_.filePath("pwned")));
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
}

TEST_F(ExternalEditorTest, EditorThatCannotStartIsReported) {
  const std::string notExecutable = dir_.filePath("plain file").toStdString();
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  const std::string missing = dir_.filePath("no such editor").toStdString();
  for (const std::string& program : {missing, notExecutable}) {
    SCOPED_TRACE(program);
    script_.Clear();
    CEditorEntry entry;
    entry.FromText("bmp|" + program + "|%f|0");
    EXPECT_FALSE(entry.Launch("/pics/a.bmp"));
    EXPECT_EQ(entry.m_nResult, 0);
    EXPECT_FALSE(entry.m_strError.empty());

    LaunchEditorForFile({"bmp|" + program + "|%f|0"}, "/pics/a.bmp");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Failed to start editor: " + program}));
  }
  // A command line that cannot be split starts nothing.
  script_.Clear();
  LaunchEditorForFile({"bmp|" + editor_ + "|'%f|0"}, "/pics/a.bmp");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Failed to start editor: " + editor_}));
  QThread::msleep(200);
  struct stat st;
  EXPECT_NE(::stat(ArgsFile().c_str(), &st), 0);
}

}  // namespace
