// Palette document: new and opened palettes, the palette file through Save and Open, Undo of every
// kind of edit, identity palettes, copy and paste, the Properties page and the command states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/PaletteDoc.h"
#include "graphic/DibDoc.h"
#include "graphic/UndoStore.h"
#include "inspector/PropertiesFrame.h"
#include "platform/Memory.h"
#include "platform/Prompt.h"
#include "platform/ScratchStorage.h"
#include "platform/ScriptedPrompt.h"
#include "platform/Strings.h"
#include "platform/docview/DocTemplate.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"

namespace {

std::vector<PALETTEENTRY> Ramp(int n) {
  std::vector<PALETTEENTRY> e;
  for (int i = 0; i < n; ++i) e.push_back(PALETTEENTRY{BYTE(i * 7), BYTE(255 - i), BYTE(i * 3 + 1), BYTE(i % 3 == 0 ? PC_NOCOLLAPSE : 0)});
  return e;
}

void SetPalette(VorPalette* pal, const std::vector<PALETTEENTRY>& e) {
  std::vector<BYTE> buf = MakeLogPalette(e.data(), e.size());
  ASSERT_TRUE(pal->CreateFromLogPalette(AsLogPalette(buf)));
}

bool Same(const std::vector<PALETTEENTRY>& a, const std::vector<PALETTEENTRY>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(PALETTEENTRY)) != 0) return false;
  return true;
}

class PaletteDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = RegisterStringTable(res::StringTable());
    root_ = CScratchStorage::Create(dir_.path().toStdString());
    ASSERT_NE(root_, nullptr);
    CPaletteDoc::SetScratchRootProvider([this] { return static_cast<CScratchFolder*>(root_.get()); });
    CDibDoc::Dialogs() = {};
  }
  void TearDown() override {
    CDibDoc::Dialogs() = {};
    CPaletteDoc::SetScratchRootProvider(nullptr);
    RegisterStringTable(previous_);
  }
  std::unique_ptr<CPaletteDoc> Doc(int entries) {
    auto doc = std::make_unique<CPaletteDoc>();
    SetPalette(&doc->m_palette, Ramp(entries));
    return doc;
  }
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

  QTemporaryDir dir_;
  std::span<const StringTableEntry> previous_;
  std::unique_ptr<CScratchStorage> root_;
  CScriptedPrompt script_;
  CScopedPrompter scope_{&script_};
};

TEST_F(PaletteDocTest, NewDocumentHasOneBlackEntryAndIsModified) {
  CPaletteDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_EQ(doc.m_palette.GetEntryCount(), 1);
  const PALETTEENTRY e = doc.m_palette.Entries()[0];
  EXPECT_EQ(e.peRed | e.peGreen | e.peBlue | e.peFlags, 0);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(doc.CanUndo());
  // Each document has a history of its own.
  CPaletteDoc other;
  ASSERT_NE(doc.GetUndoStore(), nullptr);
  ASSERT_NE(other.GetUndoStore(), nullptr);
  EXPECT_NE(doc.GetUndoStore()->GetName(), other.GetUndoStore()->GetName());
  EXPECT_EQ(doc.GetUndoStore()->GetName().rfind("PAL", 0), 0u);
}

TEST_F(PaletteDocTest, SaveAndReopenKeepsEntriesAndFlags) {
  auto doc = Doc(16);
  ASSERT_TRUE(doc->OnSaveDocument(Path("ramp.pal")));
  EXPECT_FALSE(doc->IsModified());
  std::ifstream in(Path("ramp.pal"), std::ios::binary | std::ios::ate);
  EXPECT_EQ(int(in.tellg()), 24 + 16 * 4);

  CPaletteDoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(Path("ramp.pal")));
  EXPECT_TRUE(Same(reopened.m_palette.Entries(), Ramp(16)));
  EXPECT_FALSE(reopened.IsModified());
  EXPECT_EQ(script_.Questions().size(), 0u);
}

TEST_F(PaletteDocTest, UnreadablePaletteFilesFailToOpen) {
  auto doc = Doc(4);
  ASSERT_TRUE(doc->OnSaveDocument(Path("four.pal")));
  std::string bytes;
  {
    std::ifstream in(Path("four.pal"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case { const char* name; std::string bytes; };
  std::string moreThanHeld = bytes;
  moreThanHeld[22] = 9;  // nine entries announced, four held
  std::string noForm = bytes;
  noForm.replace(8, 4, "WAVE");
  const Case cases[] = {{"short.pal", moreThanHeld}, {"wave.pal", noForm}, {"empty.pal", ""},
                        {"cut.pal", bytes.substr(0, 30)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
    script_.Clear();
    CPaletteDoc opened;
    EXPECT_FALSE(opened.OnOpenDocument(Path(c.name)));
    ASSERT_EQ(script_.Questions().size(), 1u);
    EXPECT_EQ(script_.Questions()[0].text,
              "Failed to open document.\n'" + Path(c.name) + "' is damaged or not in a known file format.");
  }
}

TEST_F(PaletteDocTest, SaveAsAsksForAPaletteFileAndRefreshesTheProperties) {
  CPropertiesFrame properties(nullptr);
  // The palette type's own filter and extension.
  CMultiDocTemplate tmpl(res::IDR_PALETTETYPE, LoadString(res::IDR_PALETTETYPE), RUNTIME_CLASS(CPaletteDoc), nullptr,
                         nullptr);
  auto* doc = dynamic_cast<CPaletteDoc*>(tmpl.CreateNewDocument());
  ASSERT_NE(doc, nullptr);
  SetPalette(&doc->m_palette, Ramp(10));
  doc->SetModifiedFlag(true);
  script_.Queue(CScriptedPrompt::Answer::Files({Path("saved.pal")}));
  ASSERT_TRUE(doc->Route(res::ID_FILE_SAVE_AS));
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(script_.Questions()[0].request.filter, "Palette Files (*.pal)|*.pal||");
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetPathName(), Path("saved.pal"));
  auto* page = dynamic_cast<CPropInspPalPropPg*>(properties.GetSheet()->GetPage(0));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(properties.GetSheet()->GetPageCount(), 1);
  EXPECT_EQ(properties.windowTitle().toStdString(), "Palette Properties");
  EXPECT_EQ(page->m_strFileName, Path("saved.pal"));
  EXPECT_EQ(page->m_strFileSize, "64");
  EXPECT_FALSE(page->m_strModified.empty());
  EXPECT_EQ(page->m_strEntries, "10");
}

// Undo of the entry edits: each step brings back exactly the palette before it.
TEST_F(PaletteDocTest, UndoRevertsEachKindOfEdit) {
  struct Case { const char* what; int index; int result; int entriesAfter; };
  const Case cases[] = {
      {"replace 4", 4, IDOK, 10},
      {"append on cell 200", 200, IDOK, 11},
      {"delete 3", 3, kEntryDelete, 9},
      {"delete the last", 9, kEntryDelete, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = Doc(10);
    const PALETTEENTRY colour{200, 100, 50, 0};
    ASSERT_TRUE(ApplyPaletteEntryEdit(doc.get(), c.index, 8, c.result, colour));
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(doc->m_palette.GetEntryCount(), c.entriesAfter);
    std::vector<PALETTEENTRY> want = Ramp(10);
    if (c.result == kEntryDelete) want.erase(want.begin() + c.index);
    else if (c.index < 10) want[size_t(c.index)] = PALETTEENTRY{200, 100, 50, want[size_t(c.index)].peFlags};
    else want.push_back(colour);
    EXPECT_TRUE(Same(doc->m_palette.Entries(), want));
    doc->SetModifiedFlag(false);
    ASSERT_TRUE(doc->IsEnabled(res::ID_EDIT_UNDO));
    doc->Route(res::ID_EDIT_UNDO);
    EXPECT_TRUE(Same(doc->m_palette.Entries(), Ramp(10)));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_UNDO));
  }
}

// Redo walks forward again through every kind of step, in order, and ends at a new change.
TEST_F(PaletteDocTest, RedoReplaysUndoneEditsUntilANewChange) {
  auto doc = Doc(10);
  CDibDoc::Dialogs().identityPalette = [] { return 0; };
  std::vector<std::vector<PALETTEENTRY>> states{doc->m_palette.Entries()};
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_REDO));
  ASSERT_TRUE(ApplyPaletteEntryEdit(doc.get(), 4, 8, IDOK, {200, 100, 50, 0}));
  states.push_back(doc->m_palette.Entries());
  ASSERT_TRUE(ApplyPaletteEntryEdit(doc.get(), 3, 8, kEntryDelete, {}));
  states.push_back(doc->m_palette.Entries());
  ASSERT_TRUE(ApplyPaletteEntryEdit(doc.get(), 120, 8, IDOK, {9, 8, 7, 0}));
  states.push_back(doc->m_palette.Entries());
  doc->Route(res::ID_PALETTE_CREATE_IDENTITY);
  states.push_back(doc->m_palette.Entries());
  ASSERT_EQ(states.back().size(), 256u);
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_REDO));

  for (int k = 3; k >= 0; --k) {
    doc->Route(res::ID_EDIT_UNDO);
    EXPECT_TRUE(Same(doc->m_palette.Entries(), states[size_t(k)])) << "undo to state " << k;
  }
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_UNDO));
  for (int k = 1; k <= 4; ++k) {
    ASSERT_TRUE(doc->IsEnabled(res::ID_EDIT_REDO)) << k;
    doc->SetModifiedFlag(false);
    doc->Route(res::ID_EDIT_REDO);
    EXPECT_TRUE(Same(doc->m_palette.Entries(), states[size_t(k)])) << "redo to state " << k;
    EXPECT_TRUE(doc->IsModified());
  }
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_REDO));
  // Undo after redo still reaches the start, and redo the end.
  for (int k = 0; k < 4; ++k) doc->Route(res::ID_EDIT_UNDO);
  EXPECT_TRUE(Same(doc->m_palette.Entries(), states[0]));
  doc->Route(res::ID_EDIT_REDO);
  EXPECT_TRUE(Same(doc->m_palette.Entries(), states[1]));

  // A new edit ends the redo list; so does a paste.
  ASSERT_TRUE(ApplyPaletteEntryEdit(doc.get(), 0, 8, IDOK, {1, 2, 3, 0}));
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_REDO));
  doc->Route(res::ID_EDIT_UNDO);
  EXPECT_TRUE(Same(doc->m_palette.Entries(), states[1]));
  ASSERT_TRUE(doc->IsEnabled(res::ID_EDIT_REDO));
  QApplication::clipboard()->clear();
  auto other = Doc(20);
  ASSERT_TRUE(other->CopyPalette(nullptr));
  ASSERT_TRUE(PastePaletteIntoDocument(doc.get(), nullptr));
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_REDO));
  EXPECT_TRUE(Same(doc->m_palette.Entries(), Ramp(20)));
}

TEST_F(PaletteDocTest, DeletesThatWouldLoseAColourChangeNothing) {
  // Past the last entry there is nothing to delete; a palette's only entry stays.
  auto doc = Doc(10);
  EXPECT_FALSE(ApplyPaletteEntryEdit(doc.get(), 10, 8, kEntryDelete, {}));
  EXPECT_FALSE(ApplyPaletteEntryEdit(doc.get(), 255, 8, kEntryDelete, {}));
  EXPECT_TRUE(Same(doc->m_palette.Entries(), Ramp(10)));
  auto one = Doc(1);
  EXPECT_FALSE(ApplyPaletteEntryEdit(one.get(), 0, 8, kEntryDelete, {}));
  EXPECT_EQ(one->m_palette.GetEntryCount(), 1);
  EXPECT_FALSE(doc->CanUndo() || one->CanUndo());
  EXPECT_FALSE(doc->IsModified() || one->IsModified());
  // Cancel changes nothing either.
  EXPECT_FALSE(ApplyPaletteEntryEdit(doc.get(), 2, 8, IDCANCEL, {1, 2, 3, 0}));
  EXPECT_FALSE(doc->CanUndo());
}

TEST_F(PaletteDocTest, IdentityPaletteThenUndoRestoresTheOldPalette) {
  auto doc = Doc(16);
  CDibDoc::Dialogs().identityPalette = [] { return -1; };
  doc->Route(res::ID_PALETTE_CREATE_IDENTITY);
  EXPECT_FALSE(doc->CanUndo());
  EXPECT_EQ(doc->m_palette.GetEntryCount(), 16);

  for (int style : {0, 1}) {
    SCOPED_TRACE(style);
    CDibDoc::Dialogs().identityPalette = [style] { return style; };
    ASSERT_TRUE(doc->IsEnabled(res::ID_PALETTE_CREATE_IDENTITY));
    doc->Route(res::ID_PALETTE_CREATE_IDENTITY);
    ASSERT_EQ(doc->m_palette.GetEntryCount(), 256);
    const auto& e = doc->m_palette.Entries();
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(e[size_t(k)].peRed, kReferenceStaticColours[k].peRed);
      EXPECT_EQ(e[size_t(246 + k)].peBlue, kReferenceStaticColours[10 + k].peBlue);
    }
    // The first colours of the old palette now stand in the middle.
    EXPECT_EQ(e[10].peGreen, Ramp(16)[0].peGreen);
    EXPECT_EQ(e[25].peRed, Ramp(16)[15].peRed);
    EXPECT_EQ(e[10].peFlags, PC_NOCOLLAPSE);
    EXPECT_TRUE(doc->IsModified());
    doc->Route(res::ID_EDIT_UNDO);
    EXPECT_TRUE(Same(doc->m_palette.Entries(), Ramp(16)));
  }
}

TEST_F(PaletteDocTest, CopyFromOneDocumentPasteIntoAnother) {
  QApplication::clipboard()->clear();
  auto from = Doc(20);
  auto to = Doc(3);
  ASSERT_TRUE(from->CopyPalette(nullptr));
  ASSERT_TRUE(PastePaletteIntoDocument(to.get(), nullptr));
  EXPECT_TRUE(Same(to->m_palette.Entries(), Ramp(20)));
  EXPECT_TRUE(to->IsModified());
  EXPECT_FALSE(to->CanUndo());  // a paste is not an undo step
  // Nothing to paste: the palette stays.
  QApplication::clipboard()->setText("text only");
  auto kept = Doc(5);
  EXPECT_FALSE(PastePaletteIntoDocument(kept.get(), nullptr));
  EXPECT_TRUE(Same(kept->m_palette.Entries(), Ramp(5)));
  EXPECT_FALSE(kept->IsModified());
}

TEST_F(PaletteDocTest, CommandStates) {
  auto doc = Doc(5);
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_UNDO));
  EXPECT_TRUE(doc->IsEnabled(res::ID_PALETTE_CREATE_IDENTITY));
  EXPECT_TRUE(doc->IsEnabled(res::ID_FILE_SAVE_AS));
  for (int id : {res::ID_FILE_PRINT, res::ID_FILE_PRINT_PREVIEW, res::ID_FILE_SEND_MAIL}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(doc->IsEnabled(UINT(id)));
  }
  ApplyPaletteEntryEdit(doc.get(), 1, 8, IDOK, {9, 9, 9, 0});
  EXPECT_TRUE(doc->IsEnabled(res::ID_EDIT_UNDO));
}

}  // namespace
