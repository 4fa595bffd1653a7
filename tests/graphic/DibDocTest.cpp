// Graphic document: command enabling by depth, processing errors, the save rules with their automatic
// conversions and failure path, undo after changes and none after a save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "graphic/ConvertDialogs.h"
#include "graphic/DibDoc.h"
#include "graphic/PictureAhead.h"
#include "graphic/PictureFolder.h"
#include "graphic/UndoStore.h"
#include "image/ProcessCommand.h"
#include "image/VorDIBXIO.h"
#include "platform/Memory.h"
#include "platform/ScratchStorage.h"
#include "platform/ScriptedPrompt.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"
#include "support/DialogControls.h"

namespace {

// A packed DIB with a pattern, so conversions have something to work on.
BITMAPINFOHEADER* MakeImage(int width, int height, int bits) {
  const int n = bits <= 8 ? 1 << bits : 0;
  const DWORD row = DIBRowBytes(LONG(width), WORD(bits));
  // A 10 x 6 picture at 24 bits has rows of 30 bytes padded to 32, so the block is 40 + 0 + 6 * 32
  // = 232 bytes.
  const size_t bytes = 40 + size_t(n) * 4 + size_t(row) * size_t(height);
  auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, bytes)));
  *p = BITMAPINFOHEADER{40, width, height, 1, WORD(bits), BI_RGB, row * DWORD(height), 0, 0, 0, 0};
  auto* table = reinterpret_cast<RGBQUAD*>(p + 1);
  for (int i = 0; i < n; ++i) table[i] = RGBQUAD{BYTE(i * 37), BYTE(255 - i * 11), BYTE(i * 5), 0};
  // The pixels follow the colour table directly, so the offset depends on the depth: 1024 bytes at
  // 8 bits, none at 24.
  BYTE* bitsPtr = reinterpret_cast<BYTE*>(p + 1) + n * 4;
  // Adding the row number keeps rows apart: with rows of 256 bytes, i * 7 alone would repeat from
  // row to row, and a flip or crop could go unnoticed.
  for (size_t i = 0; i < size_t(row) * size_t(height); ++i) bitsPtr[i] = BYTE(i * 7 + i / row);
  return p;
}

// Turns a format number into the position of its row in the Save As list, counted from 1 as a file
// dialog's filter index is. 0 means that no row has the format.
int SaveAsIndex(int format) {
  int i = 1;
  for (const auto& row : res::SaveAsRows()) {
    if (row.format == format) return i;
    ++i;
  }
  return 0;
}

class DibDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    previousTable_ = RegisterStringTable(res::StringTable());
    res::LoadFilterTexts();
    root_ = CScratchStorage::Create(dir_.path().toStdString());
    ASSERT_NE(root_, nullptr);
    // The settings and the store are static to CDibDoc, so this has to come before a document is
    // made.
    CDibDoc::SetEnvironment(&settings_, root_.get());
    // The dialog hooks are static as well; emptied here, so a test runs with the hooks it sets
    // itself and none from a test before.
    CDibDoc::Dialogs() = {};
  }
  void TearDown() override {
    CDibDoc::Dialogs() = {};
    // TearDown runs before the fixture's members are destroyed, so CDibDoc drops its pointers to
    // settings_ and root_ while both still exist.
    CDibDoc::SetEnvironment(nullptr, nullptr);
    res::ClearFilterTexts();
    RegisterStringTable(previousTable_);
  }
  // Builds a document in memory, past OnOpenDocument: it has a title but no path, no undo entry
  // and no modified mark, so what a test finds of these later comes from the test's own steps.
  std::unique_ptr<CDibDoc> NewDoc(int width, int height, int bits, int format = 1) {
    auto doc = std::make_unique<CDibDoc>();
    doc->m_dib.Attach(MakeImage(width, height, bits), TRUE);
    doc->m_dib.m_nFormat = format;
    doc->SetTitle("picture");
    EXPECT_TRUE(doc->RefreshDisplay());
    return doc;
  }
  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  // Writes nothing: it queues the answer for the file dialog, path and format row, and returns the
  // full path. The DoSave that follows asks the dialog and does the saving.
  std::string Save(CDibDoc&, const std::string& name, int format) {
    script_.Queue(CScriptedPrompt::Answer::Files({Path(name)}, SaveAsIndex(format)));
    return Path(name);
  }

  // Declared first and so destroyed last: the scratch storage in root_ lives inside this folder
  // and has to be gone before the folder is.
  QTemporaryDir dir_;
  std::span<const StringTableEntry> previousTable_;
  std::unique_ptr<CScratchStorage> root_;
  CAppSettings settings_;
  // Has to outlive scope_, which points to it; the order of the two members sees to that.
  CScriptedPrompt script_;
  CScopedPrompter scope_{&script_};
};

TEST_F(DibDoc, CommandsEnabledByDepth) {
  using namespace res;
  // One column per depth. A reduction needs more colours than it yields and a promotion fewer: 16
  // Pattern is on for 8 and 24 bits, 16 Promotion for 1 bit.
  struct Row { int id; bool d1, d4, d8, d24; };
  const Row rows[] = {
      {ID_ROTATE_90, 1, 1, 1, 1},             {ID_IMAGE_RESIZE, 1, 1, 1, 1},
      {ID_IMAGE_AUTO_CROP, 1, 1, 1, 1},       {ID_IMAGE_CROP, 0, 0, 0, 0},
      {ID_COLOR_MONO_DIFFUSION, 0, 1, 1, 1},  {ID_COLOR_256_GRAY_SCALE, 0, 1, 1, 1},
      {ID_COLOR_16_PATTERN, 0, 0, 1, 1},      {ID_COLOR_16_OCTREE, 0, 0, 1, 1},
      {ID_COLOR_16_PROMOTION, 1, 0, 0, 0},    {ID_COLOR_256_POPULARITY, 0, 0, 0, 1},
      {ID_COLOR_256_OCTREE, 0, 0, 0, 1},      {ID_COLOR_256_PROMOTION, 1, 1, 0, 0},
      {ID_COLOR_TRUE_PROMOTION, 1, 1, 1, 0},  {ID_PALETTE_CREATE_IDENTITY, 0, 0, 1, 0},
      {ID_PALETTE_APPLY_FILE, 0, 0, 1, 1},    {ID_PALETTE_APPLY_FILE_DITHER, 0, 0, 1, 1},
      {ID_EDIT_UNDO, 0, 0, 0, 0},
  };
  const int depths[] = {1, 4, 8, 24};
  for (int di = 0; di < 4; ++di) {
    // A fresh document per depth, without selection or history, which is why Crop and Undo are off
    // in every column.
    auto doc = NewDoc(10, 6, depths[di]);
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << "id " << r.id << " depth " << depths[di]);
      const bool want[] = {r.d1, r.d4, r.d8, r.d24};
      EXPECT_EQ(doc->IsEnabled(UINT(r.id)), want[di]);
    }
  }
  // Without an image only Undo, Save and Save As are left to their own rules.
  CDibDoc empty;
  EXPECT_FALSE(empty.IsEnabled(ID_ROTATE_90));
  EXPECT_FALSE(empty.IsEnabled(ID_IMAGE_AUTO_CROP));
  EXPECT_TRUE(empty.IsEnabled(ID_FILE_SAVE_AS));
  // A selection enables Crop.
  auto doc = NewDoc(10, 6, 24);
  // Lies within the 10 x 6 picture, and is all that changes between a disabled and an enabled
  // Crop.
  doc->SetSelection(RECT{1, 1, 5, 4});
  EXPECT_TRUE(doc->IsEnabled(ID_IMAGE_CROP));
}

TEST_F(DibDoc, ProcessingErrorShowsCodeThenItsText) {
  // A palette applied to a 4-bit image is refused by the library.
  auto doc = NewDoc(8, 8, 4);
  EXPECT_FALSE(doc->ProcessImage(kOpApplyPaletteFile, TRUE, 0, 0, 0, Path("missing.pal"), FALSE));
  auto q = script_.Questions();
  ASSERT_EQ(q.size(), 1u);
  const std::string text = q[0].text;
  // The message has two lines, the code in the first and its explanation in the second, so the
  // checks are split at the line break.
  const auto nl = text.find('\n');
  ASSERT_NE(nl, std::string::npos);
  const std::string first = text.substr(0, nl);
  ASSERT_EQ(first.rfind("Failed to process image '", 0), 0u) << text;
  // 25 is the length of "Failed to process image '", so atoi starts at the minus sign and stops at
  // the closing quote.
  const int code = std::atoi(first.c_str() + 25);
  EXPECT_LT(code, 0);
  // Rebuilt from the parsed number, so any stray character between the quotes or after them would
  // show.
  EXPECT_EQ(first, "Failed to process image '" + std::to_string(code) + "'.");
  EXPECT_EQ(text.substr(nl + 1), VorDIBXIO::ErrorText(code));
  // The type also carries the button bits; the mask leaves the icon alone to compare.
  EXPECT_EQ(q[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
  // The image stays; the pushed undo entry stays too.
  EXPECT_EQ(doc->m_dib.BitCount(), 4);
  EXPECT_TRUE(doc->CanUndo());
  EXPECT_EQ(text, CDibDoc::ProcessErrorText(code));
  EXPECT_EQ(CDibDoc::ProcessErrorText(-7), "Failed to process image '-7'.\nFormat not allowed.");
}

TEST_F(DibDoc, RotateMarksModifiedAndUndoRestores) {
  auto doc = NewDoc(10, 6, 24);
  EXPECT_FALSE(doc->IsModified());
  // Commands go through Route, the way of the menu. It returns whether the command was carried
  // out.
  ASSERT_TRUE(doc->Route(res::ID_ROTATE_90));
  EXPECT_EQ(doc->m_dib.Width(), 6);
  EXPECT_EQ(doc->m_dib.Height(), 10);
  EXPECT_TRUE(doc->IsModified());
  ASSERT_TRUE(doc->Route(res::ID_COLOR_256_OCTREE));
  EXPECT_EQ(doc->m_dib.BitCount(), 8);
  EXPECT_EQ(doc->GetUndoStore()->GetCount(), 2);
  // Undo takes back one step at a time: first the colour reduction, which leaves the picture still
  // turned at 6 across, then the rotation.
  doc->Route(res::ID_EDIT_UNDO);
  EXPECT_EQ(doc->m_dib.BitCount(), 24);
  EXPECT_EQ(doc->m_dib.Width(), 6);
  doc->Route(res::ID_EDIT_UNDO);
  EXPECT_EQ(doc->m_dib.Width(), 10);
  // Both entries are used up, so the command goes off again.
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_UNDO));
}

// Resize Image on a photograph through its dialog: Width left by Tab, a click into Scale, 50 typed,
// OK. No range message comes up and the picture is resized.
TEST_F(DibDoc, ResizeAPhotographThroughTheDialog) {
  // SetUp emptied the hooks; this puts the real dialogs in, since the test is about their
  // controls.
  InstallGraphicDialogs();
  auto doc = NewDoc(6000, 4000, 24);
  bool driven = false;
  // Has to be scheduled before Route, which does not return while the modal dialog is open. The
  // timer fires inside the dialog's own event loop and works its controls from there.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Without a dialog nothing is driven, and the flag checked after Route reports it.
    if (dlg == nullptr) return;
    dlg->activateWindow();
    auto* w = Control<QLineEdit>(dlg, graphicdlg::IDC_WIDTH);
    auto* s = Control<QLineEdit>(dlg, graphicdlg::IDC_SCALE);
    // Closes the dialog, since otherwise Route would wait for good.
    if (w == nullptr || s == nullptr) return dlg->reject();
    EXPECT_EQ(w->text(), "6000");
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Tab);
    QTest::mouseClick(s, Qt::LeftButton);
    s->setFocus();
    s->selectAll();
    QTest::keyClicks(s, "50");
    driven = true;
    QTest::mouseClick(Control<QPushButton>(dlg, graphicdlg::IDC_OK), Qt::LeftButton);
    // Still visible means that OK was refused. Rejecting lets Route return, so the test fails in
    // place of hanging.
    if (dlg->isVisible()) dlg->reject();
  });
  ASSERT_TRUE(doc->Route(res::ID_IMAGE_RESIZE));
  EXPECT_TRUE(driven);
  EXPECT_TRUE(script_.Questions().empty());
  // Half of 6000 x 4000: the scale applies to the picture's size even after the visit to the Width
  // field.
  EXPECT_EQ(doc->m_dib.Width(), 3000);
  EXPECT_EQ(doc->m_dib.Height(), 2000);
}

TEST_F(DibDoc, CropUndoesAndSaveClearsHistory) {
  auto doc = NewDoc(20, 10, 8);
  // The packed image, header and pixels, so the undo below is checked byte for byte and not by
  // size alone.
  const std::string before(reinterpret_cast<const char*>(doc->m_dib.m_lpbi), doc->m_dib.ImageSize());
  doc->SetSelection(RECT{2, 3, 12, 8});
  ASSERT_TRUE(doc->Route(res::ID_IMAGE_CROP));
  EXPECT_EQ(doc->m_dib.Width(), 10);
  EXPECT_EQ(doc->m_dib.Height(), 5);
  // The selection was in coordinates of the old picture, so the crop drops it.
  EXPECT_FALSE(doc->HasSelection());
  doc->Route(res::ID_EDIT_UNDO);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc->m_dib.m_lpbi), doc->m_dib.ImageSize()), before);

  // The undo above used up the history, so this change makes the entry that the save is then
  // expected to clear.
  doc->Route(res::ID_FLIP_VERTICAL);
  ASSERT_TRUE(doc->IsEnabled(res::ID_EDIT_UNDO));
  const std::string path = Save(*doc, "flipped.bmp", 1);
  // An empty path makes DoSave ask for a name, which takes the queued answer.
  ASSERT_TRUE(doc->DoSave({}));
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_UNDO));
  EXPECT_FALSE(doc->IsModified());
  // The document was never saved before; it takes over the name chosen in the dialog.
  EXPECT_EQ(doc->GetPathName(), path);
}

// A photograph stored on its side with orientation 6 opens upright, as the camera saw it.
TEST_F(DibDoc, ATurnedPhotographOpensUpright) {
  // Twice as wide as high, so a turn by 90 degrees is visible in the size.
  auto doc = NewDoc(96, 48, 24);
  const std::string stored = Save(*doc, "stored.jpg", 13);
  ASSERT_TRUE(doc->DoSave({}));
  std::ifstream in(stored, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An Exif block with one entry: orientation (0x112), SHORT, 6.
  static const char kExif[] =
      "\xFF\xE1\x00\x22"
      "Exif\0\0"
      "II\x2A\0\x08\0\0\0"
      "\x01\0"
      "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0"
      "\0\0\0\0";
  const std::string turned = Path("turned.jpg");
  // The block goes in after the first two bytes, the marker that opens a JPEG. The length is
  // passed because the block contains zeros, less one for the zero that ends the literal.
  std::ofstream(turned, std::ios::binary)
      << bytes.substr(0, 2) << std::string(kExif, sizeof kExif - 1) << bytes.substr(2);
  CDibDoc storedDoc, opened;
  // The unturned file is opened for comparison, and not the picture in memory, as JPEG changes
  // pixels: both sides must come from the same compressed data.
  ASSERT_TRUE(storedDoc.OnOpenDocument(stored));
  ASSERT_TRUE(opened.OnOpenDocument(turned));
  ASSERT_EQ(opened.m_dib.Width(), 48);
  ASSERT_EQ(opened.m_dib.Height(), 96);
  // The stored picture's left column is the upright picture's top row, read right to left.
  for (int y : {0, 20, 47})
    for (int x : {0, 50, 95}) {
      COLORREF a = 0, b = 0;
      storedDoc.m_dib.GetPixelColor(x, y, &a);
      // Stored (x, y) lands at (47 - y, x), 47 being the last of the 48 columns: stored (0, 0) is
      // the upright picture's top right corner and stored (0, 47) its top left.
      opened.m_dib.GetPixelColor(47 - y, x, &b);
      EXPECT_EQ(a, b) << x << "," << y;
    }
}

TEST_F(DibDoc, ACutFileOpensWithItsRowsAndSaysSoOnce) {
  auto doc = NewDoc(96, 80, 24);
  const std::string whole = Save(*doc, "whole.jpg", 13);
  ASSERT_TRUE(doc->DoSave({}));
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = Path("cut.jpg");
  // Half of the bytes: the header with the size is there, the data of the later rows is not.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  // The complete file goes through the same steps, to show that the notice depends on the cut.
  for (const std::string& path : {whole, cut}) {
    SCOPED_TRACE(path);
    script_.Clear();
    CDibDoc opened;
    ASSERT_TRUE(opened.OnOpenDocument(path));
    // The size comes from the header, so a cut file keeps its full width.
    EXPECT_EQ(opened.m_dib.Width(), 96);
    const auto q = script_.Questions();
    if (path == whole) {
      EXPECT_TRUE(q.empty());
    } else {
      ASSERT_EQ(q.size(), 1u);
      EXPECT_EQ(q[0].text, "The file '" + cut + "' ends early; the rest of the picture is empty.");
    }
  }
}

// The command line's picture decoded ahead: its open takes it (cut-file notice and all), another file's
// open reads its own, and a file the worker could not read fails with the open's own message.
TEST_F(DibDoc, APictureDecodedAheadOfItsOpenIsTheOneOpened) {
  // Two sizes and two formats, so that a picture handed to the wrong open is noticed by width and
  // by format.
  auto doc = NewDoc(96, 80, 24);
  const std::string whole = Save(*doc, "whole.jpg", 13);
  ASSERT_TRUE(doc->DoSave({}));
  auto other = NewDoc(40, 30, 24);
  const std::string small = Save(*other, "small.bmp", 1);
  ASSERT_TRUE(other->DoSave({}));
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = Path("cut.jpg"), noise = Path("noise.bmp");
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(noise) << "this is plain text, not a picture\n";

  for (const std::string& path : {whole, cut}) {
    SCOPED_TRACE(path);
    script_.Clear();
    // Static, as no document exists yet; the result is matched to the open by the path.
    CDibDoc::DecodeAheadOfOpen(path);
    CDibDoc opened;
    ASSERT_TRUE(opened.OnOpenDocument(path));
    EXPECT_EQ(opened.m_dib.Width(), 96);
    // The format has to come along with the pixels, or a later save would preselect the wrong one.
    EXPECT_EQ(opened.m_dib.m_nFormat, 13);
    // The cut-file notice is given by the open, once, even though the decoding was done before it.
    EXPECT_EQ(script_.Questions().size(), path == cut ? 1u : 0u);
    // Taken once: the next open of the same file reads it again.
    std::ofstream(path, std::ios::binary | std::ios::app) << "";
    // A second document on the same path: the decoded picture is no longer waiting and the file
    // has to be read.
    CDibDoc again;
    ASSERT_TRUE(again.OnOpenDocument(path));
    EXPECT_EQ(again.m_dib.Width(), 96);
  }
  // Asked ahead for one file, another is opened: that one's own pixels.
  CDibDoc::DecodeAheadOfOpen(whole);
  CDibDoc second;
  // The picture waiting is that of another path, so it must not be taken here.
  ASSERT_TRUE(second.OnOpenDocument(small));
  EXPECT_EQ(second.m_dib.Width(), 40);
  EXPECT_EQ(second.m_dib.m_nFormat, 1);
  // The picture for the first path was never opened. It is held statically, so it is dropped
  // before the next part of the test.
  CDibDoc::DropDecodedAheadOfOpen();
  // Unreadable: the open's own message, once.
  script_.Clear();
  CDibDoc::DecodeAheadOfOpen(noise);
  CDibDoc bad;
  EXPECT_FALSE(bad.OnOpenDocument(noise));
  // One question: the failed decoding ahead adds no message of its own to that of the open.
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(script_.Questions()[0].text,
            "Failed to open document.\n'" + noise + "' is damaged or not in a known file format.");
  // A folder or a missing name starts nothing.
  CDibDoc::DecodeAheadOfOpen(dir_.path().toStdString());
  CDibDoc::DecodeAheadOfOpen(Path("missing.jpg"));
  // Called with nothing started, which it has to bear.
  CDibDoc::DropDecodedAheadOfOpen();
}

TEST_F(DibDoc, OpenAndSaveFailuresNameTheFileAndTheCause) {
  const std::string noise = Path("noise.bmp"), empty = Path("empty.bmp");
  std::ofstream(noise) << "this is plain text, not a picture\n";
  // Braces are needed: with parentheses this would declare a variable named empty and create no
  // file.
  std::ofstream{empty};
  for (const std::string& path : {noise, empty}) {
    SCOPED_TRACE(path);
    script_.Clear();
    CDibDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path));
    ASSERT_EQ(script_.Questions().size(), 1u);
    EXPECT_EQ(script_.Questions()[0].text,
              "Failed to open document.\n'" + path + "' is damaged or not in a known file format.");
  }

  // Save As over a read-only file, after its replace question, is refused and the file kept.
  auto doc = NewDoc(8, 8, 8);
  const std::string readonly = Path("readonly.bmp");
  // The temporary stream is closed at the end of the statement, so the content is on disk before
  // the file is made read-only.
  std::ofstream(readonly) << "old";
  ASSERT_EQ(::chmod(readonly.c_str(), 0444), 0);
  script_.Clear();
  Save(*doc, "readonly.bmp", 1);
  EXPECT_FALSE(doc->DoSave({}));
  // The file dialog comes first and the refusal second, which is why the text is looked up at
  // index 1.
  ASSERT_EQ(script_.Questions().size(), 2u);
  EXPECT_EQ(script_.Questions()[1].text, "Failed to save document.\nAccess to '" + readonly +
                                             "' was denied: the file is read-only or its folder may not be written.");
  std::ifstream in(readonly);
  // Reading it back shows that the refused save did not truncate the file first.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "old");

  // The longest name a folder allows saves.
  const std::string longest = Save(*doc, std::string(251, 'l') + ".bmp", 1);
  EXPECT_TRUE(doc->DoSave({}));
  EXPECT_EQ(doc->GetPathName(), longest);
  // Read back from disk, as a document's path alone does not prove that the file was written.
  VorDIBXIO back;
  EXPECT_TRUE(back.ReadFile(longest));
}

TEST_F(DibDoc, AutoCropOfFlatImagePushesUndoAndModifies) {
  auto doc = std::make_unique<CDibDoc>();
  BITMAPINFOHEADER* flat = MakeImage(16, 16, 24);
  // Overwrites the pattern with one value, 16 rows of 48 bytes, so there is no border to tell from
  // the content.
  std::memset(DIBBits(flat), 0x80, DIBRowBytes(flat) * 16);
  doc->m_dib.Attach(flat, TRUE);
  ASSERT_TRUE(doc->RefreshDisplay());
  ASSERT_TRUE(doc->Route(res::ID_IMAGE_AUTO_CROP));
  // Nothing is cut off, and still the command succeeds, counts as a change and leaves an undo
  // entry.
  EXPECT_EQ(doc->m_dib.Width(), 16);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(doc->CanUndo());
}

TEST_F(DibDoc, TrueColorToGifOffersItsDepthsAndCancelAsksAgain) {
  auto doc = NewDoc(16, 16, 24);
  std::vector<uint32_t> masks;
  CDibDoc::Dialogs().changeFormat = [&](uint32_t mask, VorDIBXIO*, BOOL) {
    masks.push_back(mask);
    // -1 is the answer of a cancelled dialog, the same value GetOperation gives when there is
    // nothing to choose.
    return -1;
  };
  Save(*doc, "a.gif", 4);
  // The second answer is for the file dialog that returns after the depth question is cancelled;
  // cancelling this one ends the save.
  script_.Queue(CScriptedPrompt::Answer::Cancel());
  EXPECT_FALSE(doc->DoSave({}));
  ASSERT_EQ(masks.size(), 1u);
  EXPECT_EQ(masks[0], 0x0110u);  // 16 and 256 colours only
  auto q = script_.Questions();
  ASSERT_EQ(q.size(), 2u);  // the save dialog came back after Cancel
  EXPECT_EQ(q[1].kind, CScriptedPrompt::Question::SaveFile);
  // The second dialog offers the same name as the first, so the user's way back starts where the
  // document stands.
  EXPECT_EQ(q[1].request.fileName, q[0].request.fileName);
  // The document's own format is preselected: BMP Uncompressed.
  EXPECT_EQ(q[0].request.filterIndex, SaveAsIndex(1));
  // Neither the pixels nor the format may change on a save that was given up, even though GIF had
  // been chosen in the dialog.
  EXPECT_EQ(doc->m_dib.BitCount(), 24);
  EXPECT_EQ(doc->m_dib.m_nFormat, 1);
}

TEST_F(DibDoc, GifSaveConvertsThenWrites) {
  auto doc = NewDoc(16, 16, 24);
  // Stands in for the user's choice: an operation that yields 8 bits, one of the two depths in the
  // mask for this format.
  CDibDoc::Dialogs().changeFormat = [](uint32_t, VorDIBXIO*, BOOL) { return int(kOp256MedianCut); };
  const std::string path = Save(*doc, "a.gif", 4);
  ASSERT_TRUE(doc->DoSave({}));
  VorDIBXIO back;
  ASSERT_TRUE(back.ReadFile(path));
  EXPECT_EQ(back.m_nFormat, 4);
  // Checked in the file, so the conversion took place before the writing.
  EXPECT_EQ(back.BitCount(), 8);
  // The document takes on the format it was saved in, so its next save starts from there.
  EXPECT_EQ(doc->m_dib.m_nFormat, 4);
}

TEST_F(DibDoc, SmallImageToIconIsResizedAndSavedAtFourBits) {
  struct Case { int bits; bool asks; };
  // A 4-bit picture already has the icon's depth and lacks just the size, so a message box asks
  // about resizing. An 8-bit one has to change its depth too, and the Change Format dialog covers
  // the resizing with its flag.
  for (const Case c : {Case{4, true}, Case{8, false}}) {
    SCOPED_TRACE(c.bits);
    script_.Clear();
    auto doc = NewDoc(16, 16, c.bits);
    std::vector<BOOL> resizeFlags;
    CDibDoc::Dialogs().changeFormat = [&](uint32_t mask, VorDIBXIO*, BOOL resize) {
      EXPECT_EQ(mask, 0x0010u);
      resizeFlags.push_back(resize);
      return int(kOp16Diffusion);
    };
    const std::string path = Save(*doc, "small" + std::to_string(c.bits) + ".ico", 25);
    // Queued in the order of asking, after the file name; in the other case no box appears and an
    // answer would be left over.
    if (c.asks) script_.QueueButton(IDOK);
    ASSERT_TRUE(doc->DoSave({}));
    auto q = script_.Questions();
    if (c.asks) {
      ASSERT_EQ(q.size(), 2u);
      EXPECT_EQ(q[1].text, LoadString(res::IDS_RESIZE_NEEDED));
      EXPECT_TRUE(resizeFlags.empty());
    } else {
      ASSERT_EQ(resizeFlags.size(), 1u);  // the Change Format dialog comes first
      EXPECT_TRUE(resizeFlags[0]);
    }
    VorDIBXIO back;
    ASSERT_TRUE(back.ReadFile(path));
    // Both ways end the same: 16 x 16 becomes 32 x 32 at 4 bits.
    EXPECT_EQ(back.Width(), 32);
    EXPECT_EQ(back.Height(), 32);
    EXPECT_EQ(back.BitCount(), 4);
  }
}

TEST_F(DibDoc, IconResizeCancelledSavesNothing) {
  auto doc = NewDoc(16, 16, 4);
  const std::string path = Save(*doc, "no.ico", 25);
  // Cancel at the resize question leads back to the file dialog, which the next answer cancels
  // too.
  script_.QueueButton(IDCANCEL);
  script_.Queue(CScriptedPrompt::Answer::Cancel());
  EXPECT_FALSE(doc->DoSave({}));
  struct stat st;
  // stat fails because there is no such file: the name was chosen, but nothing was created under
  // it.
  EXPECT_NE(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(doc->m_dib.Width(), 16);
}

TEST_F(DibDoc, PostScriptFileSaveOffersNoDepth) {
  auto doc = NewDoc(8, 8, 24, 14);
  doc->SetPathName(Path("page.eps"), false);
  std::vector<uint32_t> masks;
  CDibDoc::Dialogs().changeFormat = [&](uint32_t mask, VorDIBXIO*, BOOL) {
    masks.push_back(mask);
    return -1;
  };
  // With a path given DoSave asks for no name, so no file answer is queued here.
  EXPECT_FALSE(doc->DoSave(doc->GetPathName()));
  ASSERT_EQ(masks.size(), 1u);
  // The depth dialog is still called, once, but with an empty mask: no depth can be chosen, so
  // this save cannot go through.
  EXPECT_EQ(masks[0], 0u);
}

TEST_F(DibDoc, FailedSaveAsAfterConversionRestoresImageAndFormat) {
  auto doc = NewDoc(16, 16, 24);
  const std::string before(reinterpret_cast<const char*>(doc->m_dib.m_lpbi), doc->m_dib.ImageSize());
  CDibDoc::Dialogs().changeFormat = [](uint32_t, VorDIBXIO*, BOOL) { return int(kOp256Popularity); };
  // The folder does not exist, so the save gets through the name and the conversion and fails at
  // the writing, when the image in memory is already reduced.
  script_.Queue(CScriptedPrompt::Answer::Files({Path("missing-folder/a.gif")}, SaveAsIndex(4)));
  EXPECT_FALSE(doc->DoSave({}));
  EXPECT_EQ(doc->m_dib.m_nFormat, 1);
  EXPECT_EQ(doc->m_dib.BitCount(), 24);
  // Byte for byte the image from before the conversion, and with the format restored the document
  // is as if no save had been tried.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc->m_dib.m_lpbi), doc->m_dib.ImageSize()), before);
  // Rolling back also takes away any undo entry of the conversion; otherwise Undo would offer a
  // step the user never made.
  EXPECT_FALSE(doc->CanUndo());
  // The failure was reported.
  auto q = script_.Questions();
  ASSERT_GE(q.size(), 2u);
  EXPECT_EQ(q.back().kind, CScriptedPrompt::Question::Message);
}

TEST_F(DibDoc, ApplyPaletteFileToTrueColorAsksFirst) {
  auto doc = NewDoc(8, 8, 24);
  // The conversion to 256 colours is put to the user before the palette file is, so Cancel here
  // must keep the file dialog from opening.
  script_.QueueButton(IDCANCEL);
  doc->Route(res::ID_PALETTE_APPLY_FILE);
  auto q = script_.Questions();
  ASSERT_EQ(q.size(), 1u);  // no file dialog after Cancel
  EXPECT_EQ(q[0].text, LoadString(res::IDS_CONVERT_TO_256));
  EXPECT_EQ(q[0].type, UINT(MB_OKCANCEL | MB_ICONINFORMATION));
  script_.Clear();
  script_.QueueButton(IDOK);
  // Agrees to the conversion, then cancels the file dialog.
  script_.Queue(CScriptedPrompt::Answer::Cancel());
  doc->Route(res::ID_PALETTE_APPLY_FILE_DITHER);
  q = script_.Questions();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].kind, CScriptedPrompt::Question::OpenFile);
  EXPECT_EQ(q[1].request.filter, "Palette Files (*.pal)|*.pal|All Files (*.*)|*.*||");
  // Agreeing alone changes nothing: no entry is pushed before a file has been chosen.
  EXPECT_FALSE(doc->CanUndo());
}

TEST_F(DibDoc, WithoutStoreThereIsNoHistory) {
  // Replaces the environment from SetUp before the document is made, so that it starts without a
  // store.
  CDibDoc::SetEnvironment(&settings_, nullptr);
  auto doc = NewDoc(10, 6, 24);
  EXPECT_EQ(doc->GetUndoStore(), nullptr);
  ASSERT_TRUE(doc->Route(res::ID_ROTATE_90));
  // Changes work as usual without a store; what goes missing is the way back.
  EXPECT_EQ(doc->m_dib.Width(), 6);
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_UNDO));
}

}  // namespace

namespace {

// Copy and Paste through the system clipboard: the selection travels, the paste can be undone.
TEST_F(DibDoc, CopyAndPasteThroughTheSystemClipboard) {
  // The clipboard is a static of CDibDoc too, so it is taken away again at the end of the test.
  CDibDoc::SetClipboard(CDibDoc::SystemClipboard());
  auto source = NewDoc(40, 30, 24);
  source->SetSelection(RECT{5, 5, 25, 15});
  ASSERT_TRUE(source->Route(res::ID_EDIT_COPY));
  // Differs from the copied part in size and depth, so the paste has to replace the whole image
  // and not fit into it.
  auto target = NewDoc(8, 8, 8);
  ASSERT_TRUE(target->Route(res::ID_EDIT_PASTE));
  // 25 - 5 = 20 across and 15 - 5 = 10 down, the size of the selection and not of the 40 x 30
  // source.
  EXPECT_EQ(target->m_dib.Width(), 20);
  EXPECT_EQ(target->m_dib.Height(), 10);
  // Different start values, so two failed reads would not pass as equal.
  COLORREF was = 0, now = 1;
  source->m_dib.GetPixelColor(5, 5, &was);
  target->m_dib.GetPixelColor(0, 0, &now);
  EXPECT_EQ(was, now);
  EXPECT_TRUE(target->CanUndo());
  target->Route(res::ID_EDIT_UNDO);
  // The 8 x 8 picture from before the paste is back.
  EXPECT_EQ(target->m_dib.Width(), 8);
  CDibDoc::SetClipboard(nullptr);
}

}  // namespace

// Stepping through a folder: natural order, pictures only, stopping at the ends, the save question
// before a changed picture is left, and the decode-ahead of the neighbour.
class DibDocFolder : public DibDoc {
 protected:
  std::string Folder() const { return dir_.filePath("pictures").toStdString(); }
  // A picture of `width` pixels across, so each file is told apart by its width.
  std::string Picture(const std::string& name, int width) {
    // mkpath also succeeds when the folder is already there, so every call may make it.
    QDir().mkpath(QString::fromStdString(Folder()));
    const std::string path = Folder() + "/" + name;
    VorDIBXIO dib;
    dib.Attach(MakeImage(width, 4, 24), TRUE);
    dib.m_nFormat = 1;
    EXPECT_TRUE(dib.WriteFile(path));
    return path;
  }
  // Opens a picture the way a started program would have it: besides loading, the path is set,
  // from which stepping finds the folder and the place in it, and the modified flag is cleared so
  // that no save question comes up.
  std::unique_ptr<CDibDoc> Open(const std::string& path) {
    auto doc = std::make_unique<CDibDoc>();
    EXPECT_TRUE(doc->OnOpenDocument(path));
    doc->SetPathName(path, false);
    doc->SetModifiedFlag(false);
    return doc;
  }
};

TEST_F(DibDocFolder, StepsInNaturalOrderOverPicturesOnlyAndStopsAtTheEnds) {
  // The files are made out of order: sorted by plain text, img10 would come before img2, and the
  // capitals of IMG3 would set it apart from the others.
  const std::string first = Picture("img2.bmp", 2);
  Picture("img10.bmp", 10);
  Picture("IMG3.bmp", 3);
  std::ofstream(Folder() + "/img4.bmp") << "not a picture, whatever its name says";
  std::ofstream(Folder() + "/notes.txt") << "text";
  QDir().mkpath(QString::fromStdString(Folder() + "/img5.bmp"));  // a folder
  Picture("photo", 7);  // a picture without an extension is one by its content

  auto doc = Open(first);
  std::vector<int> widths;
  widths.push_back(doc->m_dib.Width());
  // The bound on the count ends the loop if stepping should go round without ever reaching the
  // last picture.
  while (doc->GetPathName() != Folder() + "/photo" && widths.size() < 10) {
    ASSERT_TRUE(doc->Route(res::ID_VIEW_NEXT_PICTURE));
    widths.push_back(doc->m_dib.Width());
  }
  EXPECT_FALSE(doc->StepPicture(CPictureFolder::kNext));  // no wrap at the end
  // Widths 2, 3 and 10 follow the numbers in the names; img4, img5 and notes.txt are passed over
  // without a message.
  EXPECT_EQ(widths, (std::vector<int>{2, 3, 10, 7}));
  EXPECT_EQ(doc->GetPathName(), Folder() + "/photo");
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(script_.Questions().empty());

  ASSERT_TRUE(doc->Route(res::ID_VIEW_FIRST_PICTURE));
  EXPECT_EQ(doc->m_dib.Width(), 2);
  EXPECT_FALSE(doc->StepPicture(CPictureFolder::kPrevious));  // no wrap at the start
  ASSERT_TRUE(doc->Route(res::ID_VIEW_LAST_PICTURE));
  EXPECT_EQ(doc->m_dib.Width(), 7);
  ASSERT_TRUE(doc->Route(res::ID_VIEW_PREVIOUS_PICTURE));
  EXPECT_EQ(doc->m_dib.Width(), 10);
  // The title follows the step as the path does, and shows the name without its folder.
  EXPECT_EQ(doc->GetTitle(), "img10.bmp");
}

// A cut file stepped to (decoded ahead or not) shows the rows it held and says so once, as its open does.
TEST_F(DibDocFolder, ACutPictureSteppedToSaysSo) {
  const std::string first = Picture("a.bmp", 5);
  VorDIBXIO photo;
  photo.Attach(MakeImage(96, 80, 24), TRUE);
  photo.m_nFormat = 13;
  // The complete photograph has to be removed again below, as it would count as a further picture
  // in the folder.
  const std::string whole = Folder() + "/whole.jpg";
  ASSERT_TRUE(photo.WriteFile(whole));
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = Folder() + "/b.jpg";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  ASSERT_EQ(std::remove(whole.c_str()), 0);
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead);
    // Static, so it has to be set before the document is opened and put back after the loop. Both
    // ways have to give the same notice.
    CDibDoc::s_bDecodeAhead = ahead;
    auto doc = Open(first);
    // Opening a.bmp is not part of the count; from here on just the steps are.
    script_.Clear();
    ASSERT_TRUE(doc->Route(res::ID_VIEW_NEXT_PICTURE));
    EXPECT_EQ(doc->GetPathName(), cut);
    EXPECT_EQ(doc->m_dib.Width(), 96);
    const auto q = script_.Questions();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].text, "The file '" + cut + "' ends early; the rest of the picture is empty.");
    ASSERT_TRUE(doc->Route(res::ID_VIEW_PREVIOUS_PICTURE));
    EXPECT_EQ(script_.Questions().size(), 1u);  // the whole picture says nothing
  }
  CDibDoc::s_bDecodeAhead = true;
}

TEST_F(DibDocFolder, AChangedPictureAsksToBeSavedBeforeTheStep) {
  const std::string a = Picture("a.bmp", 5);
  Picture("b.bmp", 6);
  auto doc = Open(a);
  ASSERT_TRUE(doc->Route(res::ID_ROTATE_90));
  // The picture is 5 x 4, so turned it is 4 across: from here on width 4 stands for the changed
  // picture, 5 for the old one and 6 for its neighbour.
  ASSERT_EQ(doc->m_dib.Width(), 4);

  script_.QueueButton(IDCANCEL);  // Cancel stays on the changed picture
  EXPECT_FALSE(doc->StepPicture(CPictureFolder::kNext));
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(script_.Questions()[0].text, "Save changes to " + a + "?");
  // Cancel refuses the step as a whole: picture, change and modified mark stay.
  EXPECT_EQ(doc->m_dib.Width(), 4);
  EXPECT_TRUE(doc->IsModified());

  script_.QueueButton(IDYES);  // Yes saves it, then steps
  EXPECT_TRUE(doc->StepPicture(CPictureFolder::kNext));
  EXPECT_EQ(doc->m_dib.Width(), 6);
  // The history belonged to the picture that was left, and undoing it into the new one would mix
  // the two.
  EXPECT_FALSE(doc->CanUndo());
  VorDIBXIO saved;
  ASSERT_TRUE(saved.ReadFile(a));
  // The file holds the turned picture, so the answer Yes wrote it before the step went on.
  EXPECT_EQ(saved.Width(), 4);

  ASSERT_TRUE(doc->Route(res::ID_ROTATE_90));
  // The step goes on without saving, which the file's old width of 6 confirms below.
  script_.QueueButton(IDNO);  // No drops the change
  EXPECT_TRUE(doc->StepPicture(CPictureFolder::kPrevious));
  VorDIBXIO kept;
  ASSERT_TRUE(kept.ReadFile(Folder() + "/b.bmp"));
  EXPECT_EQ(kept.Width(), 6);
}

TEST_F(DibDocFolder, TheNeighbourIsDecodedAheadAndDroppedWhenTheFolderChanges) {
  const std::string a = Picture("1.bmp", 5);
  Picture("2.bmp", 6);
  const std::string c = Picture("3.bmp", 7);
  auto doc = Open(a);
  ASSERT_TRUE(doc->StepPicture(CPictureFolder::kNext));
  ASSERT_NE(doc->GetPictureAhead(), nullptr);
  // The step went forward from 1 to 2, so the next in that direction, 3, is being decoded.
  EXPECT_EQ(doc->GetPictureAhead()->Pending(), c);
  // Taken by the step: the same picture, and the one after it is asked for (none here).
  ASSERT_TRUE(doc->StepPicture(CPictureFolder::kNext));
  EXPECT_EQ(doc->m_dib.Width(), 7);
  // 3 is the last picture, and without a neighbour beyond it nothing is asked for.
  EXPECT_EQ(doc->GetPictureAhead()->Pending(), "");

  ASSERT_TRUE(doc->StepPicture(CPictureFolder::kPrevious));
  // The direction turned round: arriving at 2 from 3, it is now 1 that is decoded ahead.
  EXPECT_EQ(doc->GetPictureAhead()->Pending(), a);
  // Saved into another folder: stepping now walks that folder, and the old neighbour is not shown.
  const std::string other = dir_.filePath("other").toStdString();
  QDir().mkpath(QString::fromStdString(other));
  // With the path given no dialog is asked. Afterwards the document lives in the other folder,
  // while the picture decoded ahead is still from the old one.
  ASSERT_TRUE(doc->DoSave(other + "/x.bmp"));
  {
    VorDIBXIO dib;
    dib.Attach(MakeImage(9, 4, 24), TRUE);
    dib.m_nFormat = 1;
    // Written after the save, so the step must see a file that was not there when the document
    // moved. In the order of names w comes before x.
    ASSERT_TRUE(dib.WriteFile(other + "/w.bmp"));
  }
  ASSERT_TRUE(doc->StepPicture(CPictureFolder::kPrevious));
  // Width 9 is w.bmp; the 5 of the old neighbour would mean that the stale decoded picture was
  // shown.
  EXPECT_EQ(doc->m_dib.Width(), 9);
  EXPECT_EQ(doc->GetPictureFolder()->Folder(), other);
  EXPECT_EQ(doc->GetPictureAhead()->Pending(), "");
}

TEST_F(DibDoc, RedoAfterUndoUntilANewChange) {
  auto doc = NewDoc(10, 6, 24);
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_REDO));
  ASSERT_TRUE(doc->Route(res::ID_ROTATE_90));
  ASSERT_TRUE(doc->Route(res::ID_FLIP_HORIZONTAL));
  // A flip leaves the size as it is, so the width cannot tell whether redo brought it back. The
  // pixels are kept for that.
  const std::vector<BYTE> flipped(DIBBits(doc->m_dib.m_lpbi), DIBBits(doc->m_dib.m_lpbi) + 6 * 10 * 3);
  doc->Route(res::ID_EDIT_UNDO);
  doc->Route(res::ID_EDIT_UNDO);
  EXPECT_EQ(doc->m_dib.Width(), 10);
  // Each undo moved one step over to the redo side, so both can be done again, in the order in
  // which they were made.
  EXPECT_EQ(doc->GetUndoStore()->GetRedoCount(), 2);
  ASSERT_TRUE(doc->Route(res::ID_EDIT_REDO));
  EXPECT_EQ(doc->m_dib.Width(), 6);
  ASSERT_TRUE(doc->Route(res::ID_EDIT_REDO));
  EXPECT_EQ(std::vector<BYTE>(DIBBits(doc->m_dib.m_lpbi), DIBBits(doc->m_dib.m_lpbi) + 6 * 10 * 3), flipped);
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_REDO));
  // Redo fills the undo side again: two entries, as before the undos.
  EXPECT_EQ(doc->GetUndoStore()->GetCount(), 2);  // and undo goes back again

  // A new change after an undo ends redo; its entries leave the storage.
  doc->Route(res::ID_EDIT_UNDO);
  ASSERT_TRUE(doc->IsEnabled(res::ID_EDIT_REDO));
  // The storage is a folder on disk, so the redo entry can be looked for as a file in it.
  const std::string storage = doc->GetUndoStore()->GetStorage()->GetPath();
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(storage + "/REDO1")));
  ASSERT_TRUE(doc->Route(res::ID_ROTATE_180));
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_REDO));
  // Turning the command off would not be enough: an entry left behind would take up space and
  // could mix with that of a later undo.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(storage + "/REDO1")));
}
