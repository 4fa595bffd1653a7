// The batch run: the message sequences of both orders, stops by the command and by the abort flag, a
// step that throws, a job without lists, the worker thread, and processing jobs on real files.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "album/AlbumItem.h"
#include "batch/BatchFixtures.h"
#include "batch/BatchJob.h"
#include "image/ProcessCommand.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"

namespace {

// One line per event: the messages, the commands' calls and the questions, in the order they came.
class EventLog {
 public:
  void Add(std::string line) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

std::vector<CAlbumItem*> Pointers(std::vector<std::unique_ptr<CAlbumItem>>& slides) {
  std::vector<CAlbumItem*> out;
  for (auto& s : slides) out.push_back(s.get());
  return out;
}

// Names slides s0, s1, ... and commands c0, c1, ... in the log.
class RecordingTarget : public CBatchTarget {
 public:
  RecordingTarget(EventLog* log, std::vector<CAlbumItem*> slides, std::vector<CImageCommand*> commands)
      : log_(log), slides_(std::move(slides)), commands_(std::move(commands)) {}

  void SendBatchMessage(UINT message, int index, void* lParam) override {
    static const char* names[] = {"DONE", "ITEM_BEGIN", "ITEM_END", "COMMAND_BEGIN", "COMMAND_END"};
    std::string line = std::string(names[message - WM_BATCH_DONE]) + " " + std::to_string(index);
    if (message == WM_BATCH_ITEM_BEGIN || message == WM_BATCH_ITEM_END) line += " " + SlideName(lParam);
    if (message == WM_BATCH_COMMAND_BEGIN || message == WM_BATCH_COMMAND_END) line += " " + CommandName(lParam);
    if (message == WM_BATCH_DONE && lParam) line += " with a pointer";
    log_->Add(line);
    threads.push_back(std::this_thread::get_id());
    if (onMessage) onMessage(message, index, lParam);
  }
  std::string SlideName(const void* p) const {
    for (size_t i = 0; i < slides_.size(); ++i)
      if (slides_[i] == p) return "s" + std::to_string(i);
    return "?";
  }
  std::string CommandName(const void* p) const {
    for (size_t i = 0; i < commands_.size(); ++i)
      if (commands_[i] == p) return "c" + std::to_string(i);
    return "?";
  }

  std::function<void(UINT, int, void*)> onMessage;
  std::vector<std::thread::id> threads;

 private:
  EventLog* log_;
  std::vector<CAlbumItem*> slides_;
  std::vector<CImageCommand*> commands_;
};

// A command that records its calls and can stop or throw on a chosen slide.
class RecordingCommand : public CImageCommand {
 public:
  RecordingCommand(EventLog* log, std::string name) : log_(log), name_(std::move(name)) {}
  BOOL Execute() override {
    log_->Add(name_ + " runs on " + target->SlideName(current_));
    if (current_ == throwOn) throw std::runtime_error("step failed");
    if (current_ == stopOn) m_bStop = TRUE;
    return TRUE;
  }
  void BeginPass(const std::vector<CAlbumItem*>& slides) override {
    log_->Add(name_ + " begins a pass over " + std::to_string(slides.size()));
  }
  void EndPass() override { log_->Add(name_ + " ends its pass"); }
  void SetCurrentSlide(CAlbumItem* slide) override { current_ = slide; }

  RecordingTarget* target = nullptr;
  const CAlbumItem* stopOn = nullptr;
  const CAlbumItem* throwOn = nullptr;

 private:
  EventLog* log_;
  std::string name_;
  const CAlbumItem* current_ = nullptr;
};

// Questions go to the log too, so their place among the messages shows.
class LoggingPrompt : public CScriptedPrompt {
 public:
  explicit LoggingPrompt(EventLog* log) : log_(log) {}
  int MessageBox(const std::string& text, const std::string& caption, UINT type) override {
    log_->Add("ask \"" + text + "\" " + std::to_string(type));
    return CScriptedPrompt::MessageBox(text, caption, type);
  }

 private:
  EventLog* log_;
};

class BatchJobTest : public testing::Test {
 protected:
  void SetUp() override {
    res::InitResources();
    for (int i = 0; i < 3; ++i) slides.push_back(std::make_unique<CAlbumItem>("/pics/p" + std::to_string(i) + ".bmp"));
    list = Pointers(slides);
    target = std::make_unique<RecordingTarget>(&log, list, std::vector<CImageCommand*>{&c0, &c1});
    c0.target = c1.target = target.get();
  }
  // Runs a job over the slides with the commands; the job deletes itself.
  void Run(int order, std::vector<CImageCommand*> commands) {
    commandList = std::move(commands);
    auto* job = new CBatchJob(&list, &commandList);
    job->m_nOrder = order;
    job->m_pTarget = target.get();
    job->m_pAbort = &abort;
    job->RunHere();
  }

  EventLog log;
  LoggingPrompt prompt{&log};
  CScopedPrompter scope{&prompt};
  std::vector<std::unique_ptr<CAlbumItem>> slides;
  std::vector<CAlbumItem*> list;
  std::vector<CImageCommand*> commandList;
  RecordingCommand c0{&log, "c0"}, c1{&log, "c1"};
  std::unique_ptr<RecordingTarget> target;
  std::atomic<bool> abort{false};
};

TEST_F(BatchJobTest, CommandByCommandSendsEachCommandsPassOverAllSlides) {
  Run(CBatchJob::kCommandByCommand, {&c0, &c1});
  const std::vector<std::string> expected = {
      "COMMAND_BEGIN 0 c0", "c0 begins a pass over 3", "ITEM_BEGIN 0 s0",
      "c0 runs on s0",      "ITEM_END 0 s0",           "ITEM_BEGIN 1 s1",
      "c0 runs on s1",      "ITEM_END 1 s1",           "ITEM_BEGIN 2 s2",
      "c0 runs on s2",      "ITEM_END 2 s2",           "c0 ends its pass",
      "COMMAND_END 3 c0",   "COMMAND_BEGIN 3 c1",      "c1 begins a pass over 3",
      "ITEM_BEGIN 3 s0",    "c1 runs on s0",           "ITEM_END 3 s0",
      "ITEM_BEGIN 4 s1",    "c1 runs on s1",           "ITEM_END 4 s1",
      "ITEM_BEGIN 5 s2",    "c1 runs on s2",           "ITEM_END 5 s2",
      "c1 ends its pass",   "COMMAND_END 6 c1",        "DONE 0",
  };
  EXPECT_EQ(log.Lines(), expected);
}

TEST_F(BatchJobTest, SlideBySlideRunsEveryCommandOnEachSlide) {
  Run(CBatchJob::kSlideBySlide, {&c0, &c1});
  const std::vector<std::string> expected = {
      "c0 begins a pass over 3", "c1 begins a pass over 3", "ITEM_BEGIN 0 s0",  "c0 runs on s0",    "COMMAND_END 0 c0",
      "c1 runs on s0",           "COMMAND_END 0 c1",        "ITEM_END 0 s0",    "ITEM_BEGIN 1 s1",  "c0 runs on s1",
      "COMMAND_END 1 c0",        "c1 runs on s1",           "COMMAND_END 1 c1", "ITEM_END 1 s1",    "ITEM_BEGIN 2 s2",
      "c0 runs on s2",           "COMMAND_END 2 c0",        "c1 runs on s2",    "COMMAND_END 2 c1", "ITEM_END 2 s2",
      "c0 ends its pass",        "c1 ends its pass",        "DONE 0",
  };
  EXPECT_EQ(log.Lines(), expected);
}

TEST_F(BatchJobTest, AStopEndsTheJobAfterTheCurrentStep) {
  struct Case {
    const char* name;
    int order;
    bool byAbort;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"command by command, the command's stop",
       CBatchJob::kCommandByCommand,
       false,
       {"COMMAND_BEGIN 0 c0", "c0 begins a pass over 3", "ITEM_BEGIN 0 s0", "c0 runs on s0", "ITEM_END 0 s0",
        "ITEM_BEGIN 1 s1", "c0 runs on s1", "ITEM_END 1 s1", "c0 ends its pass", "DONE 0"}},
      {"command by command, the abort flag",
       CBatchJob::kCommandByCommand,
       true,
       {"COMMAND_BEGIN 0 c0", "c0 begins a pass over 3", "ITEM_BEGIN 0 s0", "c0 runs on s0", "ITEM_END 0 s0",
        "ITEM_BEGIN 1 s1", "c0 runs on s1", "ITEM_END 1 s1", "c0 ends its pass", "DONE 0"}},
      {"slide by slide, the command's stop",
       CBatchJob::kSlideBySlide,
       false,
       {"c0 begins a pass over 3", "c1 begins a pass over 3", "ITEM_BEGIN 0 s0", "c0 runs on s0", "COMMAND_END 0 c0",
        "c1 runs on s0", "COMMAND_END 0 c1", "ITEM_END 0 s0", "ITEM_BEGIN 1 s1", "c0 runs on s1", "COMMAND_END 1 c0",
        "c0 ends its pass", "c1 ends its pass", "DONE 0"}},
      {"slide by slide, the abort flag",
       CBatchJob::kSlideBySlide,
       true,
       {"c0 begins a pass over 3", "c1 begins a pass over 3", "ITEM_BEGIN 0 s0", "c0 runs on s0", "COMMAND_END 0 c0",
        "c1 runs on s0", "COMMAND_END 0 c1", "ITEM_END 0 s0", "ITEM_BEGIN 1 s1", "c0 runs on s1", "COMMAND_END 1 c0",
        "c0 ends its pass", "c1 ends its pass", "DONE 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    abort = false;
    c0.m_bStop = FALSE;
    c0.stopOn = c.byAbort ? nullptr : list[1];
    // The user-interface thread sets the flag while the step on s1 runs (here: when it starts).
    target->onMessage = [&](UINT message, int, void* lParam) {
      if (c.byAbort && lParam == list[1] && message == WM_BATCH_ITEM_BEGIN) abort = true;
    };
    Run(c.order, {&c0, &c1});
    EXPECT_EQ(log.Lines(), c.expected);
  }
}

TEST_F(BatchJobTest, AnExceptionInAStepIsReportedAndTheJobGoesOn) {
  c0.throwOn = list[1];
  Run(CBatchJob::kCommandByCommand, {&c0});
  const std::string performText = LoadString(res::IDS_FAILED_TO_PERFORM_COMMAND);
  const std::vector<std::string> byCommand = {"COMMAND_BEGIN 0 c0",
                                              "c0 begins a pass over 3",
                                              "ITEM_BEGIN 0 s0",
                                              "c0 runs on s0",
                                              "ITEM_END 0 s0",
                                              "ITEM_BEGIN 1 s1",
                                              "c0 runs on s1",
                                              "ask \"" + performText + "\" " + std::to_string(MB_OK),
                                              "ITEM_END 1 s1",
                                              "ITEM_BEGIN 2 s2",
                                              "c0 runs on s2",
                                              "ITEM_END 2 s2",
                                              "c0 ends its pass",
                                              "COMMAND_END 3 c0",
                                              "DONE 0"};
  EXPECT_EQ(log.Lines(), byCommand);
  EXPECT_EQ(performText, "Failed to perform command.");

  log.Clear();
  Run(CBatchJob::kSlideBySlide, {&c0});
  const std::string processText = "Failed to process image '/pics/p1.bmp'.";
  const std::vector<std::string> bySlide = {
      "c0 begins a pass over 3", "ITEM_BEGIN 0 s0",
      "c0 runs on s0",           "COMMAND_END 0 c0",
      "ITEM_END 0 s0",           "ITEM_BEGIN 1 s1",
      "c0 runs on s1",           "ask \"" + processText + "\" " + std::to_string(MB_OK | MB_ICONEXCLAMATION),
      "COMMAND_END 1 c0",        "ITEM_END 1 s1",
      "ITEM_BEGIN 2 s2",         "c0 runs on s2",
      "COMMAND_END 2 c0",        "ITEM_END 2 s2",
      "c0 ends its pass",        "DONE 0"};
  EXPECT_EQ(log.Lines(), bySlide);
}

TEST_F(BatchJobTest, AJobWithoutListsOnlyEnds) {
  for (int which = 0; which < 2; ++which) {
    log.Clear();
    std::vector<CImageCommand*> commands = {&c0};
    auto* job = which == 0 ? new CBatchJob(nullptr, &commands) : new CBatchJob(&list, nullptr);
    job->m_pTarget = target.get();
    job->RunHere();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"DONE 0"}));
  }
}

TEST_F(BatchJobTest, StartRunsOnAWorkerThreadAndDeliversInOrder) {
  c0.stopOn = list[2];
  Run(CBatchJob::kCommandByCommand, {&c0, &c1});
  const std::vector<std::string> here = log.Lines();
  log.Clear();
  c0.m_bStop = FALSE;
  target->threads.clear();
  auto* job = new CBatchJob(&list, &commandList);
  job->m_pTarget = target.get();
  std::thread worker = job->Start();
  worker.join();
  EXPECT_EQ(log.Lines(), here);
  EXPECT_EQ(here.back(), "DONE 0");
  ASSERT_FALSE(target->threads.empty());
  for (std::thread::id id : target->threads) EXPECT_EQ(id, target->threads[0]);  // one worker sent them all
  EXPECT_NE(target->threads[0], std::this_thread::get_id());
}

// Processing jobs on real files: the slides keep their path, title and thumbnail, and Cancel in a
// failure stops the job with that slide.
using BatchProcessingTest = BatchFilesTest;

TEST_F(BatchProcessingTest, CancelInAFailureStopsTheJobAndNoSlideChanges) {
  std::vector<std::unique_ptr<CAlbumItem>> slides;
  slides.push_back(std::make_unique<CAlbumItem>(WriteImage("a.bmp", 30, 20, 24)));
  slides.push_back(std::make_unique<CAlbumItem>(dir_ + "/missing.bmp"));
  slides.push_back(std::make_unique<CAlbumItem>(WriteImage("c.bmp", 10, 40, 8)));
  std::vector<CAlbumItem*> list = Pointers(slides);
  for (CAlbumItem* s : list) s->m_strComment = "note";
  const auto titles = [&] {
    std::vector<std::string> t;
    for (CAlbumItem* s : list) t.push_back(s->m_strPath + "|" + s->m_strTitle + "|" + s->m_strComment);
    return t;
  };
  const std::vector<std::string> before = titles();

  for (int answer : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
    prompt_.Clear();
    prompt_.QueueButton(answer);
    CProcessCommand command;
    command.m_nOperation = kOpRotate90;
    command.m_bOverwrite = TRUE;
    std::vector<CImageCommand*> commands = {&command};
    EventLog log;
    RecordingTarget target(&log, list, commands);
    auto* job = new CBatchJob(&list, &commands);
    job->m_nOrder = CBatchJob::kSlideBySlide;
    job->m_pTarget = &target;
    job->RunHere();
    std::vector<std::string> expected = {"ITEM_BEGIN 0 s0", "COMMAND_END 0 c0", "ITEM_END 0 s0", "ITEM_BEGIN 1 s1",
                                         "COMMAND_END 1 c0"};
    if (answer == IDOK)
      for (const char* line : {"ITEM_END 1 s1", "ITEM_BEGIN 2 s2", "COMMAND_END 2 c0", "ITEM_END 2 s2"})
        expected.push_back(line);
    expected.push_back("DONE 0");
    EXPECT_EQ(log.Lines(), expected);
    ASSERT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_EQ(prompt_.Questions()[0].text, FormatString(res::IDS_FAILED_TO_LOAD_IMAGE, dir_ + "/missing.bmp"));
    EXPECT_EQ(titles(), before);
    for (CAlbumItem* s : list) EXPECT_FALSE(s->m_bHasThumbnail);
  }
  // OK went on to the third file; Cancel stopped before it, so it was turned once.
  EXPECT_EQ(Measure(dir_ + "/c.bmp"), (std::vector<int>{40, 10, 8}));
  EXPECT_EQ(Measure(dir_ + "/a.bmp"), (std::vector<int>{30, 20, 24}));  // turned twice
}

TEST_F(BatchProcessingTest, NoAndYesToAllAcrossAJob) {
  ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0700), 0);
  std::vector<std::unique_ptr<CAlbumItem>> slides;
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) {
    slides.push_back(std::make_unique<CAlbumItem>(WriteImage(name, 30, 20, 24)));
    WriteImage(std::string("out/") + name, 5, 5, 24);
  }
  std::vector<CAlbumItem*> list = Pointers(slides);
  QueueReplaceAnswer(kReplaceNo);
  QueueReplaceAnswer(kReplaceYesToAll);
  CProcessCommand command;
  command.m_nOperation = kOpRotate90;
  command.m_strOutputFolder = dir_ + "/out";
  std::vector<CImageCommand*> commands = {&command};
  auto* job = new CBatchJob(&list, &commands);
  job->m_nOrder = CBatchJob::kSlideBySlide;
  job->RunHere();
  EXPECT_EQ(Asked(), (std::vector<std::string>{dir_ + "/out/a.bmp", dir_ + "/out/b.bmp"}));
  EXPECT_EQ(Measure(dir_ + "/out/a.bmp"), (std::vector<int>{5, 5, 24}));
  for (const char* name : {"b.bmp", "c.bmp", "d.bmp"})
    EXPECT_EQ(Measure(dir_ + "/out/" + name), (std::vector<int>{20, 30, 24})) << name;
  EXPECT_TRUE(prompt_.Questions().empty());
}

}  // namespace
