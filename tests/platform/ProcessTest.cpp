// Command lines split as a shell would, "%f" as one argument, and starting without a shell.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Process.h"

namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, QuotesBlanksAndEscapes) {
  struct Case {
    const char* line;
    Args args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b  c", {"a", "b", "c"}},
      {"a\tb\nc", {"a", "b", "c"}},
      {"'a b' c", {"a b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\" b \"c", {"a b c"}},
      {"'it''s'", {"its"}},
      {"\"\" ''", {"", ""}},
      {"\"say \\\"hi\\\"\"", {"say \"hi\""}},
      {"'no \\ escape'", {"no \\ escape"}},
      {"\"C:\\PAINT\\PAINT.EXE\"", {"C:\\PAINT\\PAINT.EXE"}},
      {"a\\ b", {"a b"}},
      {"x\\\\y", {"x\\y"}},
      {"\"a'b\" 'a\"b'", {"a'b", "a\"b"}},
      {"$HOME `id` ;|&", {"$HOME", "`id`", ";|&"}},
      {"/e %f /q", {"/e", "%f", "/q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Args args{"stale"};
    std::string error;
    ASSERT_TRUE(SplitCommandLine(c.line, &args, &error)) << error;
    EXPECT_EQ(args, c.args);
  }
  for (const char* bad : {"'open", "a \"open", "trailing\\"}) {
    SCOPED_TRACE(bad);
    Args args;
    std::string error;
    EXPECT_FALSE(SplitCommandLine(bad, &args, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(ComposeArguments, PathIsExactlyOneArgument) {
  const std::string program = "/opt/My Paint/paint";
  const std::string path = "/pics/my \"best\" $(touch x); %f.bmp";
  struct Case {
    const char* commandLine;
    Args args;
  } cases[] = {
      {"/e %f /q", {program, "/e", path, "/q"}},
      {"%f", {program, path}},
      {"", {program}},
      {"-n", {program, "-n"}},  // without %f the file is not passed
      {"--file=%f", {program, "--file=" + path}},
      {"'%f'", {program, path}},
      {"%f %f", {program, path, "%f"}},  // only the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    Args args;
    ASSERT_TRUE(ComposeArguments(program, c.commandLine, path, &args));
    EXPECT_EQ(args, c.args);
  }
  Args args;
  EXPECT_FALSE(ComposeArguments(program, "'%f", path, &args));
}

TEST(StartDetached, RunsTheProgramWithItsArgumentsAndNoShell) {
  char dir[] = "/tmp/tessaran-process-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = dir;
  const std::string script = base + "/echo args";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.tmp\"\n"
           "mv \"$out.tmp\" \"$out\"\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  const std::string result = base + "/result";
  const std::string path = base + "/a b; touch " + base + "/pwned $(touch " + base + "/pwned2).bmp";

  Args args;
  ASSERT_TRUE(ComposeArguments(script, "'" + result + "' -x %f", path, &args));
  std::string error;
  long long pid = 0;
  ASSERT_TRUE(StartDetached(args, ShowMode::Maximized, &error, &pid)) << error;
  EXPECT_GT(pid, 0);

  QElapsedTimer timer;
  timer.start();
  struct stat st;
  while (::stat(result.c_str(), &st) != 0 && timer.elapsed() < 10000) QThread::msleep(10);
  std::ifstream in(result);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "[-x]\n[" + path + "]\n");
  EXPECT_NE(::stat((base + "/pwned").c_str(), &st), 0);
  EXPECT_NE(::stat((base + "/pwned2").c_str(), &st), 0);

  EXPECT_FALSE(StartDetached({base + "/no such editor", path}, ShowMode::Normal, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(StartDetached({}, ShowMode::Normal, &error));
  std::system(("rm -rf '" + base + "'").c_str());
}

}  // namespace
