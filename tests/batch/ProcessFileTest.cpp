// One step of a processing job: where the result goes, the depth conversion of a file-format job, icons,
// the replace question with each answer, and each failure's message with OK and Cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "batch/BatchFixtures.h"
#include "image/ProcessCommand.h"
#include "image/VorDIBXIO.h"
#include "imaging/Status.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"

namespace {

// Format codes as the job takes them in m_nFormatId. WriteImage takes the same codes, and the
// tests pass it 13 for their JPEG sources.
constexpr int kFormatGif = 4, kFormatJpeg = 13, kFormatIcon = 25;

// Overwriting ignores the output folder, and an empty folder means beside the source. An empty
// extension leaves the name as it is, capitals included. Otherwise the part after the last dot of
// the file name is replaced, or the extension added if there is none: a.b.c becomes a.b.gif, while
// the dot in the folder /pi.cs is left alone.
TEST(ProcessFile, TargetPathFollowsTheModeTheFolderAndTheNewExtension) {
  struct Case {
    BOOL overwrite;
    const char* folder;
    int operation;
    const char* extension;
    const char* path;
    const char* target;
  } cases[] = {
      {FALSE, "/out", kOpRotate90, "", "/pics/A.BMP", "/out/A.BMP"},
      {FALSE, "/out/", kOpRotate90, "", "/pics/A.BMP", "/out/A.BMP"},
      {FALSE, "", kOpRotate90, "", "/pics/A.BMP", "/pics/A.BMP"},
      {TRUE, "/out", kOpRotate90, "", "/pics/A.BMP", "/pics/A.BMP"},
      {TRUE, "", kOpNone, "gif", "/pics/A.JPEG", "/pics/A.gif"},
      {TRUE, "", kOpNone, "gif", "/pics/README", "/pics/README.gif"},
      {TRUE, "", kOpNone, "gif", "/pi.cs/README", "/pi.cs/README.gif"},
      {TRUE, "", kOpNone, "gif", "/pics/a.b.c", "/pics/a.b.gif"},
      {FALSE, "/out", kOpNone, "jpg", "/pics/A.JPEG", "/out/A.jpg"},
      {FALSE, "/out/", kOpNone, "jpg", "/pics/NOEXT", "/out/NOEXT.jpg"},
      {FALSE, "", kOpNone, "bmp", "/pics/A.gif", "/pics/A.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " into '" + c.folder + "'");
    CProcessCommand command;
    command.m_bOverwrite = c.overwrite;
    command.m_strOutputFolder = c.folder;
    command.m_nOperation = c.operation;
    command.m_strExtension = c.extension;
    EXPECT_EQ(command.TargetPath(c.path), c.target);
  }
}

TEST(ProcessFile, DepthConversionTable) {
  constexpr int R = 99;  // the job's reduction code
  struct Case {
    // Equal depths need nothing, a deeper target takes the promotion named by the target, and a
    // shallower one takes the job's own reduction code: 4 to 8 gives kOp256ColorPromotion, 8 to 4
    // gives R. Sources of 0, 16 or 32 bits get kOpNone whatever the target.
    int bits, target, code;
  } cases[] = {
      {1, 1, kOpNone},
      {1, 4, kOp16ColorPromotion},
      {1, 8, kOp256ColorPromotion},
      {1, 24, kOpTrueColorPromotion},
      {4, 1, R},
      {4, 4, kOpNone},
      {4, 8, kOp256ColorPromotion},
      {4, 24, kOpTrueColorPromotion},
      {8, 1, R},
      {8, 4, R},
      {8, 8, kOpNone},
      {8, 24, kOpTrueColorPromotion},
      {24, 1, R},
      {24, 4, R},
      {24, 8, R},
      {24, 24, kOpNone},
      {16, 24, kOpNone},
      {16, 8, kOpNone},
      {0, 24, kOpNone},
      {32, 8, kOpNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " -> " << c.target);
    EXPECT_EQ(CProcessCommand::DepthConversion(c.bits, c.target, R), c.code);
  }
}

using ProcessFileTest = BatchFilesTest;

// A file-format job in overwrite mode (the result beside its source, under the new extension).
void SetFormatJob(CProcessCommand* command, int formatId, int targetBits, int reductionCode, const char* extension) {
  // With kOpNone the job changes no picture content of its own; the target bits and the reduction
  // code then decide the depth conversion. The output folder is not touched, and a caller may
  // still change m_bOverwrite afterwards.
  command->m_nOperation = kOpNone;
  command->m_bOverwrite = TRUE;
  command->m_nFormatId = formatId;
  command->m_nTargetBits = targetBits;
  command->m_nReductionCode = reductionCode;
  command->m_strExtension = extension;
}

TEST_F(ProcessFileTest, OverwriteWritesOverTheSourceWithoutAsking) {
  const std::string path = WriteImage("a.bmp", 30, 20, 24);
  CProcessCommand command;
  command.m_nOperation = kOpRotate90;
  command.m_bOverwrite = TRUE;
  // This folder does not exist. If overwrite mode looked at it, the save would fail and a question
  // would be noted, which the check on the prompt below would catch.
  command.m_strOutputFolder = dir_ + "/never";
  command.ProcessFile(path);
  // A quarter turn swaps the sides, so 20 x 30 shows that the source itself was replaced by the
  // result.
  EXPECT_EQ(Measure(path), (std::vector<int>{20, 30, 24}));
  EXPECT_TRUE(Asked().empty());
  EXPECT_TRUE(prompt_.Questions().empty());
  EXPECT_FALSE(command.m_bStop);
  EXPECT_EQ(command.m_lpSource, nullptr);  // nothing points into the step's image afterwards
}

TEST_F(ProcessFileTest, NewImagesGoToTheOutputFolderAndTheSourceStays) {
  const std::string path = WriteImage("a.bmp", 30, 20, 8);
  // The folder has to be made here, as a job does not create it: saving into one that does not
  // exist is a failure.
  ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0700), 0);
  // Taken in nanoseconds, so that even a rewrite within the same second would show as a change of
  // the source.
  const long long before = ModifiedNs(path);
  CProcessCommand command;
  command.m_nOperation = kOpFlipHorizontal;
  command.m_strOutputFolder = dir_ + "/out";
  command.ProcessFile(path);
  EXPECT_EQ(Measure(dir_ + "/out/a.bmp"), (std::vector<int>{30, 20, 8}));
  EXPECT_EQ(ModifiedNs(path), before);
  EXPECT_TRUE(Asked().empty());  // no file of that name: saved without asking
}

TEST_F(ProcessFileTest, TheReplaceAnswerDecidesTheSave) {
  struct Case {
    const char* name;
    int answer;
    // What each answer must lead to: whether the result replaces the file, and the state of
    // m_bStop and m_bYesToAll after the step.
    bool written, stop, yesToAll;
  } cases[] = {
      {"Yes", kReplaceYes, true, false, false},
      {"Yes to All", kReplaceYesToAll, true, false, true},
      {"No", kReplaceNo, false, false, false},
      {"Cancel", kReplaceCancel, false, true, false},
  };
  ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0700), 0);
  const std::string path = WriteImage("a.bmp", 30, 20, 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, since an earlier Yes has replaced it. At 5 x 5 it cannot be
    // mistaken for the rotated result of 20 x 30.
    const std::string target = WriteImage("out/a.bmp", 5, 5, 24);
    // The list of questions grows over the whole test, so each case checks for one more than
    // before.
    const size_t askedBefore = Asked().size();
    QueueReplaceAnswer(c.answer);
    // A new command for each case, as m_bYesToAll and m_bStop stay set in the one that got the
    // answer.
    CProcessCommand command;
    command.m_nOperation = kOpRotate90;
    command.m_strOutputFolder = dir_ + "/out/";
    command.ProcessFile(path);
    ASSERT_EQ(Asked().size(), askedBefore + 1);
    // The folder was given with a slash at its end, and the path asked about must still match the
    // plain one, without a doubled slash.
    EXPECT_EQ(Asked().back(), target);
    EXPECT_EQ(Measure(target), c.written ? (std::vector<int>{20, 30, 24}) : (std::vector<int>{5, 5, 24}));
    EXPECT_EQ(bool(command.m_bStop), c.stop);
    EXPECT_EQ(bool(command.m_bYesToAll), c.yesToAll);
    // The replace question goes through the hook and not the prompter, so no message box may have
    // been counted.
    EXPECT_TRUE(prompt_.Questions().empty());
  }
}

TEST_F(ProcessFileTest, AfterYesToAllNothingIsAsked) {
  ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0700), 0);
  const std::string a = WriteImage("a.bmp", 30, 20, 24), b = WriteImage("b.bmp", 10, 20, 24);
  WriteImage("out/a.bmp", 5, 5, 24);
  WriteImage("out/b.bmp", 5, 5, 24);
  // One answer for two existing files. A second question would find the queue empty and get
  // kReplaceNo, leaving b.bmp at 5 x 5.
  QueueReplaceAnswer(kReplaceYesToAll);
  // Both files go through the same command because it is what remembers the Yes to All.
  CProcessCommand command;
  command.m_nOperation = kOpRotate90;
  command.m_strOutputFolder = dir_ + "/out";
  command.ProcessFile(a);
  command.ProcessFile(b);
  EXPECT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Measure(dir_ + "/out/b.bmp"), (std::vector<int>{20, 10, 24}));
}

TEST_F(ProcessFileTest, WithoutAQuestionAnExistingFileIsKept) {
  // Takes away the fixture's hook, so ConfirmReplace has nobody to ask, and keeps it to be put
  // back at the end.
  const ConfirmReplaceFn mine = SetConfirmReplaceHook(nullptr);
  const std::string path = WriteImage("a.bmp", 30, 20, 24);
  ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0700), 0);
  const std::string kept = WriteImage("out/a.bmp", 5, 5, 24);
  // With no hook the answer depends on the file alone: No when it exists, Yes when there is
  // nothing to replace.
  EXPECT_EQ(ConfirmReplace(kept), kReplaceNo);
  EXPECT_EQ(ConfirmReplace(dir_ + "/out/none.bmp"), kReplaceYes);
  CProcessCommand command;
  command.m_nOperation = kOpRotate90;
  command.m_strOutputFolder = dir_ + "/out";
  command.ProcessFile(path);
  EXPECT_EQ(Measure(kept), (std::vector<int>{5, 5, 24}));
  // A file kept for want of a question counts as a No and not as a Cancel, so the rest of a batch
  // would go on.
  EXPECT_FALSE(command.m_bStop);
  SetConfirmReplaceHook(mine);
}

TEST_F(ProcessFileTest, EachFailureIsAskedWithOkAndCancelAndCancelStops) {
  const std::string good = WriteImage("a.bmp", 30, 20, 24);
  const std::string missing = dir_ + "/missing.bmp";
  const std::string fifo = dir_ + "/pipe.bmp";
  // Opening a FIFO for reading waits for a writer, and there is none here, so a job that tried it
  // would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    int operation;
    std::string folder;
    int formatId, targetBits;
    // The whole text expected, with the reason on a second line where there is one. The paths are
    // part of it: a failed load names the source, a failed save the target.
    std::string text;
  };
  const std::vector<Case> cases = {
      {"load", missing, kOpRotate90, "", 0, 0, FormatString(res::IDS_FAILED_TO_LOAD_IMAGE, missing)},
      // Never read: a FIFO would block the batch, a device never end.
      {"load, FIFO", fifo, kOpRotate90, "", 0, 0, "'" + fifo + "' is not a file."},
      {"load, device", "/dev/zero", kOpRotate90, "", 0, 0, "'/dev/zero' is not a file."},
      {"process", good, kOpIdentityPalette, "", 0, 0,
       FormatString(res::IDS_FAILED_TO_PROCESS_IMAGE, good) + "\nOperation will not work on this color depth."},
      // The folder does not exist: the save fails before the library has written anything.
      {"save, no folder", good, kOpRotate90, dir_ + "/nowhere", 0, 0,
       FormatString(res::IDS_FAILED_TO_SAVE_IMAGE, dir_ + "/nowhere/a.bmp") + "\nThe folder of '" + dir_ +
           "/nowhere/a.bmp' was not found."},
      // GIF cannot hold 24 bits, and a job asking for 24 target bits converts nothing.
      {"save, depth", good, kOpNone, "", kFormatGif, 24,
       VorDIBXIO::FailureText(res::IDS_FAILED_TO_SAVE_IMAGE, dir_ + "/a.gif", imaging::kErrDepth)},
  };
  for (const Case& c : cases) {
    // Each failure is run twice, as the answer must change nothing but m_bStop.
    for (int answer : {IDOK, IDCANCEL}) {
      SCOPED_TRACE(testing::Message() << c.name << (answer == IDOK ? ", OK" : ", Cancel"));
      prompt_.Clear();
      prompt_.QueueButton(answer);
      CProcessCommand command;
      command.m_nOperation = c.operation;
      // Only the case of the nonexistent folder gives a folder; the others work in overwrite mode,
      // where the target lies beside the source.
      command.m_bOverwrite = c.folder.empty();
      command.m_strOutputFolder = c.folder;
      command.m_nFormatId = c.formatId;
      command.m_nTargetBits = c.targetBits;
      // Given to all cases but used only by the file-format one: the rotation into the nonexistent
      // folder still names a.bmp, while the depth case names a.gif.
      command.m_strExtension = "gif";
      command.ProcessFile(c.path);
      const auto questions = prompt_.Questions();
      // Fatal, because the lines below read the first question.
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_EQ(questions[0].text, c.text);
      EXPECT_EQ(questions[0].type, MB_OKCANCEL | MB_ICONEXCLAMATION);
      EXPECT_EQ(bool(command.m_bStop), answer == IDCANCEL);
    }
  }
  EXPECT_EQ(Measure(good), (std::vector<int>{30, 20, 24}));  // nothing wrote over the source
}

TEST_F(ProcessFileTest, AnIconIsResizedTo32Unless32Across) {
  struct Case {
    int width, height;
    // Width, height and bits of the icon file. 100 x 80 is forced to 32 x 32 without keeping its
    // proportions, while 64 x 32 and 32 x 50 keep their size because one side is already 32.
    std::vector<int> written;
  } cases[] = {{100, 80, {32, 32, 4}}, {64, 32, {64, 32, 4}}, {32, 50, {32, 50, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::string path = WriteImage("icon" + std::to_string(c.width) + ".bmp", c.width, c.height, 24);
    CProcessCommand command;
    // The source has 24 bits and the target 4, so the reduction code is what brings the picture
    // down to 16 colours.
    SetFormatJob(&command, kFormatIcon, 4, kOp16Diffusion, "ico");
    command.ProcessFile(path);
    const std::string target = dir_ + "/icon" + std::to_string(c.width) + ".ico";
    EXPECT_EQ(Measure(target), c.written);
    EXPECT_TRUE(prompt_.Questions().empty());
  }
}

TEST_F(ProcessFileTest, AFileFormatJobWritesJpegFromEveryDepthThatAPeerReads) {
  // The first three depths are promoted to the 24 bits of the target and the last needs no
  // conversion, so the reduction code passed below does not come into play.
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    const std::string name = "src" + std::to_string(bits);
    const std::string path = WriteImage(name + ".bmp", 41, 23, bits);
    CProcessCommand command;
    SetFormatJob(&command, kFormatJpeg, 24, kOp256MedianCut, "jpg");
    command.ProcessFile(path);
    const std::string target = dir_ + "/" + name + ".jpg";
    EXPECT_EQ(Measure(target), (std::vector<int>{41, 23, 24}));
    // Needs ImageMagick's identify on the machine; without it PeerSize is empty and this check
    // fails.
    EXPECT_EQ(PeerSize(target), "41 23");
    EXPECT_EQ(Measure(path)[2], bits);  // the source stays as it was
    EXPECT_TRUE(prompt_.Questions().empty());
  }
}

TEST_F(ProcessFileTest, AFileFormatJobReducesForAPaletteFormat) {
  const std::string path = WriteImage("deep.bmp", 40, 30, 24);
  CProcessCommand command;
  SetFormatJob(&command, kFormatGif, 8, kOp256Octree, "gif");
  // Undoes the overwrite mode set by SetFormatJob. The output folder is the source's own, so the
  // result still lands beside it, and as deep.gif does not exist yet no replace question arises.
  command.m_bOverwrite = FALSE;
  command.m_strOutputFolder = dir_;
  command.ProcessFile(path);
  EXPECT_EQ(Measure(dir_ + "/deep.gif"), (std::vector<int>{40, 30, 8}));
  EXPECT_EQ(PeerSize(dir_ + "/deep.gif"), "40 30");
}

}  // namespace

// A cut file is processed and written from the rows it held; the job then names it, OK going on and
// Cancel stopping.
TEST_F(ProcessFileTest, ACutFileIsWrittenAndSaidSo) {
  // Half of the file's bytes: enough to give the size of the picture, but not all of its rows.
  const std::string whole = WriteImage("whole.jpg", 90, 70, 24, 13), cut = dir_ + "/cut.jpg";
  {
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0700), 0);
  for (int answer : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
    prompt_.Clear();
    prompt_.QueueButton(answer);
    CProcessCommand command;
    command.m_nOperation = kOpRotate90;
    command.m_strOutputFolder = dir_ + "/out";
    // The second round finds the cut.jpg written by the first. Without this flag the hook, with
    // nothing queued, would answer No and the second round would write nothing.
    command.m_bYesToAll = TRUE;
    command.ProcessFile(cut);
    // The result has the full size, turned from 90 x 70 to 70 x 90, although rows are missing, and
    // it is there after Cancel as well as after OK.
    EXPECT_EQ(Measure(dir_ + "/out/cut.jpg"), (std::vector<int>{70, 90, 24}));
    const auto questions = prompt_.Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, VorDIBXIO::PartialText(cut));
    EXPECT_EQ(questions[0].type, MB_OKCANCEL | MB_ICONEXCLAMATION);
    // Cancel does not take back the file just written; it only keeps the job from going on to the
    // next one.
    EXPECT_EQ(bool(command.m_bStop), answer == IDCANCEL);
  }
}
