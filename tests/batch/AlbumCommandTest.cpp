// The thumbnail and common-palette jobs: each slide's result at its own step (the worker never touches a
// slide), the same pictures with and without work made ahead, Cancel and abort in the middle, and the
// common palette of readable and unreadable slides.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "album/AlbumItem.h"
#include "batch/AlbumCommand.h"
#include "batch/BatchFixtures.h"
#include "batch/BatchJob.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"

namespace {

// Stands in for the album document: applies each slide's thumbnail when its step ends, takes the common
// palette when the command ends, and writes down what it saw.
class DocumentTarget : public CBatchTarget {
 public:
  DocumentTarget(std::vector<CAlbumItem*> slides, CAlbumCommand* command)
      : slides_(std::move(slides)), command_(command) {}
  void SendBatchMessage(UINT message, int index, void* lParam) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto* slide = static_cast<CAlbumItem*>(lParam);
    switch (message) {
      case WM_BATCH_ITEM_BEGIN:
        log.push_back("begin " + Name(slide));
        break;
      case WM_BATCH_ITEM_END:
        // Nothing reached the slide before its step ended.
        if (slide->m_bHasThumbnail) touchedEarly = true;
        log.push_back("end " + Name(slide) + (command_->ApplyResult(slide) ? " applied" : ""));
        if (abortAfter == slide) abort = true;
        break;
      case WM_BATCH_COMMAND_BEGIN:
        log.push_back("command begins");
        break;
      case WM_BATCH_COMMAND_END:
        log.push_back("command ends " + std::to_string(index));
        gotPalette = command_->BuildCommonPalette(&palette);
        break;
      case WM_BATCH_DONE:
        log.push_back("done");
        break;
    }
  }
  std::string Name(const CAlbumItem* s) const {
    for (size_t i = 0; i < slides_.size(); ++i)
      if (slides_[i] == s) return "s" + std::to_string(i);
    return "?";
  }
  void Note(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    log.push_back(line);
  }

  std::vector<std::string> log;
  bool touchedEarly = false;
  bool gotPalette = false;
  std::vector<BYTE> palette;
  const CAlbumItem* abortAfter = nullptr;
  std::atomic<bool> abort{false};

 private:
  std::mutex lock_;
  std::vector<CAlbumItem*> slides_;
  CAlbumCommand* command_;
};

class NotingPrompt : public CScriptedPrompt {
 public:
  DocumentTarget* target = nullptr;
  int MessageBox(const std::string& text, const std::string& caption, UINT type) override {
    if (target) target->Note("ask " + text);
    return CScriptedPrompt::MessageBox(text, caption, type);
  }
};

class BatchAlbumCommandTest : public BatchFilesTest {
 protected:
  // A slide for each path, in order.
  void MakeSlides(const std::vector<std::string>& paths) {
    slides.clear();
    for (const std::string& p : paths) slides.push_back(std::make_unique<CAlbumItem>(p));
    list.clear();
    for (auto& s : slides) list.push_back(s.get());
  }
  // The whole job on this thread (the messages are the same on the worker).
  void RunJob(CAlbumCommand* command, DocumentTarget* target) {
    commands = {command};
    prompt.target = target;
    auto* job = new CBatchJob(&list, &commands);
    job->m_nOrder = CBatchJob::kCommandByCommand;
    job->m_pTarget = target;
    job->m_pAbort = &target->abort;
    std::thread worker = job->Start();
    worker.join();
  }
  std::string FlatImage(const std::string& name, int width, int height, BYTE r, BYTE g, BYTE b, int format = 1) {
    VorDIBXIO image;
    BITMAPINFOHEADER* p = MakeDib(width, height, 24);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        BYTE* px = DIBBits(p) + size_t(y) * DIBRowBytes(p) + size_t(x) * 3;
        px[0] = b, px[1] = g, px[2] = r;
      }
    image.Attach(p, TRUE);
    image.m_nFormat = format;
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(image.WriteFile(path));
    return path;
  }
  static std::vector<BYTE> PictureBytes(const CAlbumItem& s) {
    if (!s.m_image.m_lpbi) return {};
    const auto* p = reinterpret_cast<const BYTE*>(s.m_image.m_lpbi);
    return std::vector<BYTE>(p, p + s.m_image.ImageSize());
  }

  NotingPrompt prompt;
  CScopedPrompter promptScope{&prompt};
  std::vector<std::unique_ptr<CAlbumItem>> slides;
  std::vector<CAlbumItem*> list;
  std::vector<CImageCommand*> commands;
};

TEST_F(BatchAlbumCommandTest, EachThumbnailIsMadeAsideAndAppliedAtItsOwnStep) {
  const std::string missing = dir_ + "/missing.jpg";
  MakeSlides({WriteImage("wide.bmp", 200, 100, 24), WriteImage("tall.jpg", 100, 200, 24, 13), missing,
              WriteImage("small.bmp", 40, 30, 8), WriteImage("mono.bmp", 90, 60, 1),
              WriteImage("four.bmp", 64, 64, 4)});
  prompt.QueueButton(IDOK);
  CAlbumCommand command(CAlbumCommand::kThumbnails);
  command.m_nThreads = 3;
  DocumentTarget target(list, &command);
  RunJob(&command, &target);

  const std::string ask = "ask " + FormatString(res::IDS_FAILED_TO_LOAD_IMAGE, missing);
  const std::vector<std::string> expected = {
      "command begins", "begin s0", "end s0 applied", "begin s1", "end s1 applied", "begin s2", ask,
      "end s2",         "begin s3", "end s3 applied", "begin s4", "end s4 applied", "begin s5", "end s5 applied",
      "command ends 6", "done"};
  EXPECT_EQ(target.log, expected);
  EXPECT_FALSE(target.touchedEarly);
  EXPECT_FALSE(target.gotPalette);
  ASSERT_EQ(prompt.Questions().size(), 1u);
  EXPECT_EQ(prompt.Questions()[0].type, MB_OKCANCEL | MB_ICONEXCLAMATION);
  EXPECT_FALSE(command.m_bStop);

  // The pictures' depths are the slide model's affair: 4 or 8 bits.
  struct Want {
    int w, h;
  } want[] = {{78, 39}, {29, 58}, {0, 0}, {78, 58}, {78, 52}, {58, 58}};
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bool(list[i]->m_bHasThumbnail), want[i].w != 0);
    EXPECT_EQ(list[i]->m_image.Width(), want[i].w);
    EXPECT_EQ(list[i]->m_image.Height(), want[i].h);
    const int bits = list[i]->m_image.BitCount();
    EXPECT_TRUE(want[i].w == 0 || bits == 4 || bits == 8) << bits;
  }
}

TEST_F(BatchAlbumCommandTest, WorkMadeAheadGivesTheSamePictures) {
  std::vector<std::string> paths;
  for (int i = 0; i < 9; ++i)
    paths.push_back(WriteImage("p" + std::to_string(i) + ".jpg", 120 + 37 * i, 90 + 11 * i, 24, 13));
  std::vector<std::vector<BYTE>> reference;
  for (int threads : {-1, 1, 4, 16}) {
    SCOPED_TRACE(threads);
    MakeSlides(paths);
    CAlbumCommand command(CAlbumCommand::kThumbnails);
    command.m_nThreads = threads;
    DocumentTarget target(list, &command);
    RunJob(&command, &target);
    std::vector<std::vector<BYTE>> pictures;
    for (CAlbumItem* s : list) pictures.push_back(PictureBytes(*s));
    for (const auto& p : pictures) EXPECT_FALSE(p.empty());
    if (reference.empty())
      reference = pictures;
    else
      EXPECT_EQ(pictures, reference);
  }
  EXPECT_TRUE(prompt.Questions().empty());
}

TEST_F(BatchAlbumCommandTest, CancelOrAbortEndsTheJobAfterThatSlide) {
  struct Case {
    const char* name;
    bool cancel;  // Cancel in the failure of slide 2; else the abort flag after slide 3
    size_t lastDone;
  } cases[] = {{"Cancel", true, 2}, {"Abort Processing", false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i)
      paths.push_back(i == 2 && c.cancel ? dir_ + "/gone.bmp"
                                         : WriteImage("q" + std::to_string(i) + ".bmp", 50, 40, 24));
    MakeSlides(paths);
    prompt.Clear();
    if (c.cancel) prompt.QueueButton(IDCANCEL);
    CAlbumCommand command(CAlbumCommand::kThumbnails);
    command.m_nThreads = 4;
    DocumentTarget target(list, &command);
    if (!c.cancel) target.abortAfter = list[3];
    RunJob(&command, &target);
    EXPECT_EQ(target.log.back(), "done");
    EXPECT_EQ(target.log[target.log.size() - 2], "end s" + std::to_string(c.lastDone) + (c.cancel ? "" : " applied"));
    for (const std::string& line : target.log) EXPECT_EQ(line.rfind("command ends", 0), std::string::npos);
    for (size_t i = 0; i < list.size(); ++i)
      EXPECT_EQ(bool(list[i]->m_bHasThumbnail), i <= c.lastDone && !(c.cancel && i == 2)) << i;
    EXPECT_EQ(bool(command.m_bStop), c.cancel);
  }
}

std::set<COLORREF> UsedColours(const std::vector<BYTE>& logPalette, int* blackAfter) {
  const auto* lp = reinterpret_cast<const LOGPALETTE*>(logPalette.data());
  std::set<COLORREF> colours;
  int last = -1;
  for (int i = 0; i < lp->palNumEntries; ++i) {
    const PALETTEENTRY& e = lp->palPalEntry[i];
    const COLORREF c = COLORREF(e.peRed) | COLORREF(e.peGreen) << 8 | COLORREF(e.peBlue) << 16;
    if (c) last = i, colours.insert(c);
  }
  *blackAfter = last + 1;
  return colours;
}

TEST_F(BatchAlbumCommandTest, TheCommonPaletteHoldsTheColoursOfTheReadableSlides) {
  const std::string missing = dir_ + "/missing.bmp";
  MakeSlides({FlatImage("red.bmp", 30, 20, 255, 0, 0), missing, FlatImage("green.bmp", 7, 9, 0, 255, 0),
              FlatImage("blue.tif", 16, 16, 0, 0, 255, 0)});
  prompt.QueueButton(IDOK);
  CAlbumCommand command(CAlbumCommand::kCommonPalette);
  DocumentTarget target(list, &command);
  RunJob(&command, &target);
  EXPECT_TRUE(target.gotPalette);
  ASSERT_EQ(target.palette.size(), 4u + 256u * 4u);
  EXPECT_EQ(reinterpret_cast<const LOGPALETTE*>(target.palette.data())->palVersion, 0x300);
  int end = 0;
  EXPECT_EQ(UsedColours(target.palette, &end), (std::set<COLORREF>{0x0000FF, 0x00FF00, 0xFF0000}));
  EXPECT_EQ(end, 3);
  ASSERT_EQ(prompt.Questions().size(), 1u);
  EXPECT_EQ(prompt.Questions()[0].text, FormatString(res::IDS_FAILED_TO_LOAD_IMAGE, missing));
  for (CAlbumItem* s : list) EXPECT_FALSE(s->m_bHasThumbnail);
}

TEST_F(BatchAlbumCommandTest, ACommonPaletteOfUnreadableSlidesIsAllBlack) {
  MakeSlides({dir_ + "/a.bmp", dir_ + "/b.bmp"});
  prompt.QueueButton(IDOK);
  prompt.QueueButton(IDOK);
  CAlbumCommand command(CAlbumCommand::kCommonPalette);
  DocumentTarget target(list, &command);
  RunJob(&command, &target);
  ASSERT_TRUE(target.gotPalette);
  int end = 0;
  EXPECT_TRUE(UsedColours(target.palette, &end).empty());
  EXPECT_EQ(reinterpret_cast<const LOGPALETTE*>(target.palette.data())->palNumEntries, 256);
}

TEST_F(BatchAlbumCommandTest, CancelInACommonPaletteJobEndsItWithoutAPalette) {
  MakeSlides({FlatImage("red.bmp", 30, 20, 255, 0, 0), dir_ + "/gone.bmp", FlatImage("green.bmp", 7, 9, 0, 255, 0)});
  prompt.QueueButton(IDCANCEL);
  CAlbumCommand command(CAlbumCommand::kCommonPalette);
  DocumentTarget target(list, &command);
  RunJob(&command, &target);
  EXPECT_FALSE(target.gotPalette);
  EXPECT_EQ(target.log,
            (std::vector<std::string>{"command begins", "begin s0", "end s0", "begin s1",
                                      "ask " + FormatString(res::IDS_FAILED_TO_LOAD_IMAGE, dir_ + "/gone.bmp"),
                                      "end s1", "done"}));
}

TEST_F(BatchAlbumCommandTest, TheCommonPaletteIsTheSameWithImagesReadAhead) {
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i)
    paths.push_back(WriteImage("c" + std::to_string(i) + ".bmp", 60 + i * 13, 40 + i * 7, 24));
  std::vector<BYTE> reference;
  for (int threads : {-1, 1, 3}) {
    SCOPED_TRACE(threads);
    MakeSlides(paths);
    CAlbumCommand command(CAlbumCommand::kCommonPalette);
    command.m_nThreads = threads;
    DocumentTarget target(list, &command);
    RunJob(&command, &target);
    ASSERT_TRUE(target.gotPalette);
    int end = 0;
    EXPECT_GT(UsedColours(target.palette, &end).size(), 10u);
    if (reference.empty())
      reference = target.palette;
    else
      EXPECT_EQ(target.palette, reference);
  }
}

}  // namespace

// A slide's file that ends early: the thumbnail of the rows it held is applied and the colours it held
// counted, and the user is asked as for a failed file (Cancel stops the job).
TEST_F(BatchAlbumCommandTest, ACutFileGivesItsThumbnailAndIsSaidSo) {
  const std::string whole = WriteImage("whole.jpg", 160, 120, 24, 13), cut = dir_ + "/cut.jpg";
  {
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const std::string ask = "ask " + VorDIBXIO::PartialText(cut);
  for (int type : {int(CAlbumCommand::kThumbnails), int(CAlbumCommand::kCommonPalette)}) {
    for (int answer : {IDOK, IDCANCEL}) {
      SCOPED_TRACE(testing::Message() << type << (answer == IDOK ? ", OK" : ", Cancel"));
      MakeSlides({whole, cut, whole});
      prompt.Clear();
      prompt.QueueButton(answer);
      CAlbumCommand command(type);
      command.m_nThreads = 2;
      DocumentTarget target(list, &command);
      RunJob(&command, &target);
      ASSERT_EQ(prompt.Questions().size(), 1u);
      EXPECT_EQ(prompt.Questions()[0].type, MB_OKCANCEL | MB_ICONEXCLAMATION);
      EXPECT_EQ(bool(command.m_bStop), answer == IDCANCEL);
      const bool thumbnails = type == CAlbumCommand::kThumbnails;
      const std::string end = thumbnails ? " applied" : "";
      std::vector<std::string> expected = {"command begins", "begin s0", "end s0" + end, "begin s1", ask, "end s1" + end};
      if (answer == IDOK) {
        for (const char* line : {"begin s2", thumbnails ? "end s2 applied" : "end s2", "command ends 3"})
          expected.push_back(line);
      }
      expected.push_back("done");
      EXPECT_EQ(target.log, expected);
      if (thumbnails) {
        EXPECT_TRUE(list[1]->m_bHasThumbnail);
        EXPECT_EQ(list[1]->m_image.Width(), list[0]->m_image.Width());
      }
    }
  }
}
