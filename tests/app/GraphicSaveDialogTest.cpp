// The graphic Save As dialog: the file name's extension follows the chosen type, and a graphic
// document's Save As goes through it, preselecting the document's format.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "app/Dialogs.h"
#include "graphic/DibDoc.h"
#include "image/ProcessCommand.h"
#include "image/VorDIBXIO.h"
#include "imaging/Imaging.h"
#include "platform/Memory.h"
#include "platform/QtPrompt.h"
#include "platform/ScriptedPrompt.h"
#include "res/Filters.h"
#include "res/StringTable.h"

namespace {

TEST(GraphicSaveDialog, TheNameTakesTheExtensionOfTheChosenType) {
  struct Case { const char* box; const char* type; bool proposalHadExtension; const char* name; };
  const Case cases[] = {
      {"Photo.BMP", "*.jpg - Jpeg", true, "photo.jpg"},
      {"/home/me/Photo.BMP", "*.pcx - PCX", true, "photo.pcx"},  // no folder in the name box
      {"Photo", "*.jpg - Jpeg", true, "photo.jpg"},               // the proposal had one
      {"Photo", "*.jpg - Jpeg", false, "Photo"},                  // neither had one: left alone
      {"my.holiday.tga", "*.tif - TIFF LZW", false, "my.holiday.tif"},  // only the last extension goes
      {"Scan.tif", "All Files", true, "Scan.tif"},                // a type without "*.": unchanged
      {"Photo.jpg", "*.webp - WebP", true, "photo.webp"},         // the whole extension, not three letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box + std::string(" -> ") + c.type);
    EXPECT_EQ(CGraphicSaveDialog::NameForType(c.box, c.type, c.proposalHadExtension), c.name);
  }
  EXPECT_EQ(CGraphicSaveDialog::ExtensionOfType("*.tif - TIFF LZW"), "tif");
  EXPECT_EQ(CGraphicSaveDialog::ExtensionOfType("*.j"), "");
}

// A 24-bit image with some colours in it.
BITMAPINFOHEADER* TrueColour(int w, int h) {
  const DWORD row = DIBRowBytes(LONG(w), 24);
  auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, 40 + size_t(row) * h)));
  *p = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, row * DWORD(h), 0, 0, 0, 0};
  BYTE* bits = DIBBits(p);
  for (size_t i = 0; i < size_t(row) * size_t(h); ++i) bits[i] = BYTE(i * 13);
  return p;
}

class GraphicSaveAs : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = RegisterStringTable(res::StringTable());
    res::LoadFilterTexts();
    saved_ = CDibDoc::Dialogs();
    CDibDoc::Dialogs() = {};
    InstallGraphicSaveDialog();
    CDibDoc::Dialogs().changeFormat = [](uint32_t, VorDIBXIO*, BOOL) { return int(kOp256MedianCut); };
    doc_ = std::make_unique<CDibDoc>();
    doc_->m_dib.Attach(TrueColour(24, 16), TRUE);
    ASSERT_TRUE(doc_->RefreshDisplay());
    doc_->SetPathName(Path("Photo.BMP"), false);
  }
  void TearDown() override {
    doc_.reset();
    CDibDoc::Dialogs() = saved_;
    RegisterStringTable(previous_);
  }
  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  static int Row(const char* label) { return res::FindFilterIndex(res::g_strGraphicSaveAsFilters, label); }

  QTemporaryDir dir_;
  CScriptedPrompt script_;
  CScopedPrompter scope_{&script_};
  CDibDocDialogs saved_;
  std::unique_ptr<CDibDoc> doc_;
  std::span<const StringTableEntry> previous_;
};

TEST_F(GraphicSaveAs, ChoosingGifSavesUnderTheGifName) {
  const int gif = Row("*.gif - CompuServe Gif");
  ASSERT_GT(gif, 0);
  // The user keeps the proposed name and picks the GIF type.
  script_.Queue(CScriptedPrompt::Answer::Files({Path("Photo.BMP")}, gif));
  ASSERT_TRUE(doc_->DoSave({}));
  auto q = script_.Questions();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].kind, CScriptedPrompt::Question::SaveFile);
  EXPECT_EQ(q[0].request.filter, res::g_strGraphicSaveAsFilters);
  EXPECT_EQ(q[0].request.fileName, Path("Photo.BMP"));
  // The document's own format (BMP Uncompressed) is the type shown first.
  ASSERT_NE(res::SaveAsRowOf(q[0].request.filterIndex), nullptr);
  EXPECT_EQ(res::SaveAsRowOf(q[0].request.filterIndex)->format, 1);

  EXPECT_EQ(doc_->GetPathName(), Path("photo.gif"));
  VorDIBXIO back;
  ASSERT_TRUE(back.ReadFile(Path("photo.gif")));
  EXPECT_EQ(back.m_nFormat, 4);
  EXPECT_EQ(back.BitCount(), 8);
}

TEST_F(GraphicSaveAs, TheTypeShownFirstKeepsTheNameAsTyped) {
  // The document is a GIF now: that type is shown first, and a name typed with it stays as it is.
  doc_->m_dib.m_nFormat = 4;
  const int gif = Row("*.gif - CompuServe Gif");
  script_.Queue(CScriptedPrompt::Answer::Files({Path("Holiday.GIF")}, gif));
  ASSERT_TRUE(doc_->DoSave({}));
  EXPECT_EQ(script_.Questions()[0].request.filterIndex, gif);
  EXPECT_EQ(doc_->GetPathName(), Path("Holiday.GIF"));
}

// PNG chosen with "t1.jpg" typed writes PNG bytes into t1.png; a name without an extension gets one.
TEST_F(GraphicSaveAs, TheWrittenNameEndsInTheChosenTypesExtension) {
  doc_->m_dib.m_nFormat = imaging::kFormatPng;
  const int png = Row("*.png - PNG");
  ASSERT_GT(png, 0);
  for (auto [typed, written] : {std::pair{"t1.jpg", "t1.png"}, std::pair{"t2", "t2.png"}}) {
    SCOPED_TRACE(typed);
    script_.Queue(CScriptedPrompt::Answer::Files({Path(typed)}, png));
    ASSERT_TRUE(doc_->DoSave({}));
    EXPECT_EQ(script_.Questions().back().request.filterIndex, png);  // the type shown first
    EXPECT_EQ(doc_->GetPathName(), Path(written));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path(typed))));
    VorDIBXIO back;
    ASSERT_TRUE(back.ReadFile(Path(written)));
    EXPECT_EQ(back.m_nFormat, imaging::kFormatPng);
  }
  // The name with the extension is there already: replacing it is asked; No shows the dialog again.
  script_.Clear();
  script_.Queue(CScriptedPrompt::Answer::Files({Path("t1.jpg")}, png));
  script_.QueueButton(IDNO);
  script_.Queue(CScriptedPrompt::Answer::Cancel());
  EXPECT_FALSE(doc_->DoSave({}));
  auto q = script_.Questions();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[1].text, Path("t1.png") + " already exists.\nDo you want to replace it?");
  EXPECT_EQ(q[2].kind, CScriptedPrompt::Question::SaveFile);
}

// The dialog itself: the type PNG chosen and "t1.jpg" typed into its name box gives t1.png.
TEST(GraphicSaveDialog, OkTakesTheNameWithTheTypesExtension) {
  const auto previous = RegisterStringTable(res::StringTable());
  res::LoadFilterTexts();
  QTemporaryDir dir;
  CQtPrompt qt;
  CScopedPrompter scope(&qt);
  const int png = res::FindFilterIndex(res::g_strGraphicSaveAsFilters, "*.png - PNG");
  for (auto [typed, written] : {std::pair{"t1.jpg", "t1.png"}, std::pair{"t1", "t1.png"},
                                std::pair{"t1.jpeg", "t1.png"}, std::pair{"t1.PNG", "t1.PNG"}}) {
    SCOPED_TRACE(typed);
    CGraphicSaveDialog dlg(dir.filePath("Photo.bmp").toStdString(), res::g_strGraphicSaveAsFilters, png);
    bool driven = false;
    QTimer::singleShot(0, [&] {
      auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (fd == nullptr) return;
      auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
      if (name == nullptr) return fd->reject();
      name->setText(typed);
      driven = true;
      QMetaObject::invokeMethod(fd, "accept");
    });
    ASSERT_TRUE(dlg.DoModal());
    ASSERT_TRUE(driven);
    EXPECT_EQ(dlg.GetFilterIndex(), png);
    EXPECT_EQ(QFileInfo(QString::fromStdString(dlg.GetPathName())).fileName().toStdString(), written);
  }
  RegisterStringTable(previous);
}

}  // namespace
