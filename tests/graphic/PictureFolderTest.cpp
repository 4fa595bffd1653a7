// Folder order for stepping through pictures, and the decode-ahead's hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "graphic/PictureAhead.h"
#include "graphic/PictureFolder.h"

TEST(PictureFolder, NaturalOrderAsAFileManagerSortsNames) {
  struct Case {
    const char* a;
    const char* b;
  } before[] = {
      {"img2.jpg", "img10.jpg"},
      {"a9b", "a10a"},
      {"IMG1", "img2"},
      {"x", "x1"},
      {"photo 1", "photo 01a"},
      {"2", "10"},
      {"a-1", "b"},
      {"z99", "z100"},
      {"007", "8"},
      {"Abc", "abc"},
      {"file.png", "file1.png"},
  };
  for (const Case& c : before) {
    SCOPED_TRACE(std::string(c.a) + " < " + c.b);
    EXPECT_TRUE(NaturalLess(c.a, c.b));
    EXPECT_FALSE(NaturalLess(c.b, c.a));
  }
  EXPECT_FALSE(NaturalLess("same", "same"));
  // A total order even for names alike but for zeros or case.
  std::vector<std::string> names = {"a01", "a1", "A1", "a001"};
  std::sort(names.begin(), names.end(), NaturalLess);
  for (size_t i = 1; i < names.size(); ++i) EXPECT_TRUE(NaturalLess(names[i - 1], names[i]));
}

TEST(PictureFolder, ProbesOnlyTheFilesItStepsOver) {
  QTemporaryDir dir;
  for (const char* name : {"1", "2", "3", "4"}) std::ofstream(dir.filePath(name).toStdString()) << name;
  std::vector<std::string> asked;
  CPictureFolder folder(dir.path().toStdString(), [&](const std::string& path) {
    asked.push_back(path.substr(path.size() - 1));
    return path.back() != '2';
  });
  ASSERT_TRUE(folder.SetCurrent(dir.filePath("1").toStdString()));
  EXPECT_EQ(folder.Find(CPictureFolder::kNext), dir.filePath("3").toStdString());
  EXPECT_EQ(asked, (std::vector<std::string>{"2", "3"}));
  EXPECT_FALSE(folder.SetCurrent("/elsewhere/1"));
  // A current file that went away: the step goes from where it sorted.
  ASSERT_TRUE(folder.SetCurrent(dir.filePath("1a").toStdString()));
  EXPECT_EQ(folder.Find(CPictureFolder::kPrevious), dir.filePath("1").toStdString());
  EXPECT_EQ(folder.Find(CPictureFolder::kNext), dir.filePath("3").toStdString());
}

TEST(PictureAhead, HandsOverOnlyThePictureAskedFor) {
  QTemporaryDir dir;
  const std::string text = dir.filePath("t").toStdString();
  std::ofstream(text) << "text";
  CPictureAhead ahead;
  ahead.Request(text);
  EXPECT_EQ(ahead.Pending(), text);
  EXPECT_FALSE(ahead.Take("/another/file").dib);  // not the one decoded: the caller decodes
  EXPECT_EQ(ahead.Pending(), text);
  const CDecodedPicture got = ahead.Take(text);
  EXPECT_EQ(got.path, text);
  EXPECT_FALSE(got.dib);  // not a picture
  EXPECT_EQ(ahead.Pending(), "");
  ahead.Request(text);
  ahead.Discard();
  EXPECT_EQ(ahead.Pending(), "");
  EXPECT_FALSE(ahead.Take(text).dib);
}
