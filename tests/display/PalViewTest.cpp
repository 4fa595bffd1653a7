// Palette view and pane: the cell under the mouse, what is drawn, the status pane, the double-click
// edits on palette and graphic documents, copy and paste enabling, the right-button menu; the palette
// child frame with the Properties window, and a graphic's Create Palette Window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/DibImageView.h"
#include "display/DibMDIChild.h"
#include "display/PalMDIChild.h"
#include "display/PalView.h"
#include "display/PaletteDoc.h"
#include "graphic/ClipboardAccess.h"
#include "graphic/DibDoc.h"
#include "graphic/UndoStore.h"
#include "image/DibFixtures.h"
#include "inspector/PropertiesFrame.h"
#include "platform/Display.h"
#include "platform/Prompt.h"
#include "platform/ScratchStorage.h"
#include "platform/ScriptedPrompt.h"
#include "platform/Strings.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Frame.h"
#include "platform/docview/WinApp.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

namespace {

// The BYTE casts wrap modulo 256, so the red repeats over a long ramp, but 255 - i differs for i
// from 0 to 255 and no two entries of a full palette are equal. Colour(37) is (262 - 256, 218,
// 112), that is (6, 218, 112).
PALETTEENTRY Colour(int i) { return PALETTEENTRY{BYTE(i * 7 + 3), BYTE(255 - i), BYTE(i * 3 + 1), 0}; }

std::vector<PALETTEENTRY> Ramp(int n) {
  std::vector<PALETTEENTRY> e;
  for (int i = 0; i < n; ++i) e.push_back(Colour(i));
  return e;
}

// The log palette bytes live in a named local so that they outlast the CreatePalette call. A
// failed ASSERT_TRUE here leaves just this helper: the test is marked failed, but its caller runs
// on.
void SetPalette(CPalette* pal, const std::vector<PALETTEENTRY>& e) {
  std::vector<BYTE> buf = MakeLogPalette(e.data(), e.size());
  ASSERT_TRUE(pal->CreatePalette(AsLogPalette(buf)));
}

// Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7, the layout of a QImage
// pixel masked with 0xFFFFFF. The flags are left out, so comparisons through Rgb say nothing about
// peFlags.
unsigned Rgb(const PALETTEENTRY& e) { return unsigned(e.peRed) << 16 | unsigned(e.peGreen) << 8 | e.peBlue; }
unsigned Rgb(const RGBQUAD& q) { return unsigned(q.rgbRed) << 16 | unsigned(q.rgbGreen) << 8 | q.rgbBlue; }

// A graphic whose colour table is Ramp and whose pixels are all `index`.
BITMAPINFOHEADER* Graphic(int bits, int index) {
  BITMAPINFOHEADER* p = MakeDib(8, 4, bits);
  // Depths above 8 have no colour table, so n is 0 and the loop below is skipped.
  const int n = bits <= 8 ? 1 << bits : 0;
  for (int i = 0; i < n; ++i) {
    const PALETTEENTRY c = Colour(i);
    // RGBQUAD holds blue first, the reverse of PALETTEENTRY, so the members are swapped here.
    DibColors(p)[i] = RGBQUAD{c.peBlue, c.peGreen, c.peRed, 0};
  }
  // At 4 bits a byte holds two pixels, so the index goes into both halves: 5 gives 0x55. At 1 and
  // 24 bits the fill is 0 whatever index was passed.
  const BYTE fill = bits == 4 ? BYTE(index << 4 | index) : bits == 8 ? BYTE(index) : 0;
  std::memset(DIBBits(p), fill, size_t(DIBRowBytes(p)) * 4);
  return p;
}

// A class looked up by name the way windows find their parts: the lookup of creatable classes where
// the registry keeps one apart from the serialisable ones.
template <typename Registry>
const CRuntimeClass* FindByName(const char* name) {
  // The requires test depends on the template parameter, so a registry without FromCreatableName
  // still compiles: the branch not taken is discarded at instantiation.
  if constexpr (requires { Registry::FromCreatableName(name); }) return Registry::FromCreatableName(name);
  else return Registry::FromName(name);
}

// Holds the process-wide hooks, the main window with its status pane, and the documents and views
// a test makes. Documents are owned by docs_, while views_ holds plain pointers that TearDown
// deletes. The helpers return borrowed pointers, which stay good when the vectors grow because
// just the smart pointers move.
class PalViewTest : public ::testing::Test {
 protected:
  // Installs the global state that TearDown takes away again. If the ASSERT fails, GoogleTest
  // skips the test body but still runs TearDown.
  void SetUp() override {
    previous_ = RegisterStringTable(res::StringTable());
    root_ = CScratchStorage::Create(dir_.path().toStdString());
    ASSERT_NE(root_, nullptr);
    // The lambda captures this fixture, so the provider has to be cleared before the fixture goes.
    CPaletteDoc::SetScratchRootProvider([this] { return static_cast<CScratchFolder*>(root_.get()); });
    CDibDoc::SetEnvironment(&settings_, root_.get());
    // The main window's status pane 3.
    pane_ = new QLabel(&main_);
    // The object name is the pane's resource id in decimal. The label is a child of main_, which
    // deletes it.
    pane_->setObjectName(QString::number(res::ID_INDICATOR_INDEX));
    app_.m_pMainWnd = &main_;
  }
  // The edit hook goes first because it may capture the fixture or a test's local. Views are
  // deleted before the documents they are attached to, and before main_ is destroyed: a view made
  // with main_ as its parent leaves the child list here and is not deleted twice.
  void TearDown() override {
    CPalView::s_editEntry = nullptr;
    CDibDoc::Dialogs() = {};
    for (CView* v : views_) delete v;
    views_.clear();
    docs_.clear();
    CDibDoc::SetEnvironment(nullptr, nullptr);
    CPaletteDoc::SetScratchRootProvider(nullptr);
    RegisterStringTable(previous_);
  }
  // A shown 400 x 320 view of the document.
  CPalView* ViewOf(CDocument* doc, QWidget* parent = nullptr) {
    // The view joins the document before OnInitialUpdate, so the update has a document to read.
    // Without a parent the view is a window of its own. At 400 x 320 the 16 x 16 grid has cells of
    // 25 x 20 pixels, the size that CellCentre and the literal mouse points count on.
    auto* v = new CPalView(parent);
    views_.push_back(v);
    doc->AddView(v);
    v->resize(400, 320);
    v->show();
    v->OnInitialUpdate();
    QApplication::processEvents();
    return v;
  }
  CPaletteDoc* PaletteDoc(int entries) {
    auto doc = std::make_unique<CPaletteDoc>();
    SetPalette(&doc->m_palette, Ramp(entries));
    docs_.push_back(std::move(doc));
    return static_cast<CPaletteDoc*>(docs_.back().get());
  }
  CDibDoc* GraphicDoc(int bits, int index = 0) {
    auto doc = std::make_unique<CDibDoc>();
    doc->m_dib.Attach(Graphic(bits, index), TRUE);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns a pointer.
    EXPECT_TRUE(doc->RefreshDisplay());
    docs_.push_back(std::move(doc));
    return static_cast<CDibDoc*>(docs_.back().get());
  }
  // The entry dialog answers `result` with `colour`, noting what it was asked.
  void Answer(int result, PALETTEENTRY colour = {}) {
    // Forgets earlier questions, then installs a hook that stands in for the entry dialog. The
    // hook outlives this call, so result and colour are captured by value.
    asked_.clear();
    CPalView::s_editEntry = [this, result, colour](QWidget*, PALETTEENTRY* e, int index) {
      // The entry is noted before it is overwritten, so asked_ keeps what the dialog was given and
      // not what it answered.
      asked_.push_back({index, *e});
      // A colour is handed back for IDOK alone; a delete or a cancel leaves the entry as it came.
      if (result == IDOK) *e = colour;
      return result;
    };
  }
  // Valid for a 400 x 320 view with the full 16 x 16 grid. Index 37 is column 5, row 2, which
  // gives (137, 50).
  static QPoint CellCentre(int index) { return QPoint(index % 16 * 25 + 12, index / 16 * 20 + 10); }

  struct Asked { int index; PALETTEENTRY entry; };
  std::vector<Asked> asked_;
  QTemporaryDir dir_;
  std::span<const StringTableEntry> previous_;
  std::unique_ptr<CScratchStorage> root_;
  CAppSettings settings_;
  CScriptedPrompt script_;
  // Declared after script_, whose address it takes, so it is destroyed before it.
  CScopedPrompter scope_{&script_};
  CWinApp app_;
  CMDIFrameWnd main_;
  QLabel* pane_ = nullptr;
  std::vector<std::unique_ptr<CDocument>> docs_;
  std::vector<CView*> views_;
};

TEST_F(PalViewTest, DoubleClickEditsTheCellUnderThePoint) {
  struct Case { int x, y; int bits; int index; };
  // The points (24, 19) and (25, 20) lie on the two sides of a cell corner: the first is still
  // cell 0, the second is column 1, row 1, so 17. The point (399, 319) is the last pixel, column
  // 15 and row 15, so 15 x 16 + 15 = 255.
  const Case cases[] = {
      {130, 50, 8, 37},   // 5 + 2 x 16
      {1, 1, 8, 0},       {24, 19, 8, 0},   {25, 20, 8, 17},  {399, 319, 8, 255},
      {130, 300, 4, 5},   // one row: any height is the column's entry
      {399, 0, 4, 15},
  };
  CPaletteDoc* palDoc = PaletteDoc(256);
  CPalView* palView = ViewOf(palDoc);
  CDibDoc* fourBit = GraphicDoc(4);
  CPalView* pane = ViewOf(fourBit);
  ASSERT_EQ(pane->m_nBitDepth, 4);
  ASSERT_EQ(palView->m_nBitDepth, 8);
  // Cancelling keeps both palettes at their first colours, so the cases cannot affect one another
  // and each can be checked against Colour.
  Answer(IDCANCEL);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " bits " << c.bits);
    asked_.clear();
    QTest::mouseDClick(c.bits == 4 ? pane : palView, Qt::LeftButton, {}, QPoint(c.x, c.y));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].index, c.index);
    EXPECT_EQ(Rgb(asked_[0].entry), Rgb(Colour(c.index)));
  }
  EXPECT_FALSE(palDoc->IsModified() || fourBit->IsModified());  // Cancel changes nothing
}

TEST_F(PalViewTest, ReplaceEntry37ShowsItInTheStatusPaneAndUndoes) {
  CPaletteDoc* doc = PaletteDoc(256);
  CPalView* view = ViewOf(doc);
  // The answer 255, 0, 128 packs to 0xFF0080 and reads 255:000:128 in the pane.
  Answer(IDOK, PALETTEENTRY{255, 0, 128, 0});
  QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(130, 50));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(Rgb(doc->m_palette.Entries()[37]), 0xFF0080u);
  EXPECT_EQ(doc->m_palette.GetEntryCount(), 256);
  EXPECT_TRUE(doc->IsModified());

  QTest::mouseMove(view, QPoint(130, 50));
  EXPECT_EQ(pane_->text().toStdString(), "Index: 037 RGB 255:000:128");
  QTest::mouseMove(view, CellCentre(38));
  EXPECT_EQ(pane_->text().toStdString(), Format("Index: 038 RGB %03d:%03d:%03d", Colour(38).peRed, Colour(38).peGreen,
                                                Colour(38).peBlue));
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(130, 50));
  EXPECT_EQ(pane_->text().toStdString(), "Index: 037 RGB 255:000:128");
  // Dragged out of the view: the last cell stays shown.
  QMouseEvent drag(QEvent::MouseMove, QPointF(-30, 500), view->mapToGlobal(QPointF(-30, 500)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  // The event is sent straight to the view, with the left button held, because the point (-30,
  // 500) lies outside its 400 x 320 area and belongs to no cell.
  QApplication::sendEvent(view, &drag);
  EXPECT_EQ(pane_->text().toStdString(), "Index: 037 RGB 255:000:128");
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(130, 50));
  // The resting text has colons after RGB and between spaced zeros, unlike a reading. It cannot be
  // taken for a reading of cell 0 either, whose colour here is (3, 255, 1).
  EXPECT_EQ(pane_->text().toStdString(), "Index: 000 RGB: 000: 000: 000");

  // The cell shows the new colour.
  EXPECT_EQ(view->grab().toImage().pixel(CellCentre(37)) & 0xFFFFFFu, 0xFF0080u);
  doc->Route(res::ID_EDIT_UNDO);
  EXPECT_EQ(Rgb(doc->m_palette.Entries()[37]), Rgb(Colour(37)));
}

TEST_F(PalViewTest, DeleteAndAppendByDoubleClickThenUndo) {
  CPaletteDoc* doc = PaletteDoc(10);
  CPalView* view = ViewOf(doc);
  // Delete entry 3 of 10: the later entries move down.
  Answer(kEntryDelete);
  QTest::mouseDClick(view, Qt::LeftButton, {}, CellCentre(3));
  ASSERT_EQ(doc->m_palette.GetEntryCount(), 9);
  // After the delete, entry 3 holds Colour(4) and entry 8 holds Colour(9). The ASSERT on the count
  // keeps these reads within the palette.
  for (int i = 3; i < 9; ++i) EXPECT_EQ(Rgb(doc->m_palette.Entries()[size_t(i)]), Rgb(Colour(i + 1)));
  doc->Route(res::ID_EDIT_UNDO);
  ASSERT_EQ(doc->m_palette.GetEntryCount(), 10);
  EXPECT_EQ(Rgb(doc->m_palette.Entries()[3]), Rgb(Colour(3)));

  // OK on an empty cell far from the end appends entry 10.
  Answer(IDOK, PALETTEENTRY{1, 2, 3, 0});
  // Cell 200 is column 8, row 12. The dialog is asked about index 200 with a black entry, but the
  // colour goes in at index 10, directly behind the last one, so no gap of filler entries appears.
  QTest::mouseDClick(view, Qt::LeftButton, {}, CellCentre(200));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].index, 200);
  EXPECT_EQ(Rgb(asked_[0].entry), 0u);
  ASSERT_EQ(doc->m_palette.GetEntryCount(), 11);
  EXPECT_EQ(Rgb(doc->m_palette.Entries()[10]), 0x010203u);
  doc->Route(res::ID_EDIT_UNDO);
  EXPECT_EQ(doc->m_palette.GetEntryCount(), 10);
  // Both edits, the delete and the append, have been undone by now, so the history is empty.
  EXPECT_FALSE(doc->CanUndo());
}

TEST_F(PalViewTest, NewPaletteShowsOneBlackCellOnGrey) {
  CPaletteDoc* doc = PaletteDoc(1);
  // The helper's single entry is (3, 255, 1), not black, so the black cell below can come just
  // from OnNewDocument replacing it.
  ASSERT_TRUE(doc->OnNewDocument());
  CPalView* view = ViewOf(doc);
  const QImage shot = view->grab().toImage();
  EXPECT_EQ(shot.pixel(10, 10) & 0xFFFFFFu, 0u);
  // The points take in the next cell in the row, a cell one row down, the far corner, and x = 200,
  // the first pixel of column 8.
  for (QPoint grey : {CellCentre(1), CellCentre(17), QPoint(390, 310), QPoint(200, 5)})
    EXPECT_EQ(shot.pixel(grey) & 0xFFFFFFu, 0x808080u) << grey.x() << "," << grey.y();
  // A full palette covers the view, each cell in its colour.
  CPaletteDoc* full = PaletteDoc(256);
  const QImage grid = ViewOf(full)->grab().toImage();
  for (int i : {0, 37, 128, 255}) EXPECT_EQ(grid.pixel(CellCentre(i)) & 0xFFFFFFu, Rgb(Colour(i))) << i;
}

TEST_F(PalViewTest, GraphicPanesByDepth) {
  // 4 bits: one row of 16 cells over the full height; 1 and 24 bits: no grid.
  CPalView* four = ViewOf(GraphicDoc(4));
  const QImage row = four->grab().toImage();
  // Two heights in column 5 (130 / 25) must show the same colour, since the 16 cells are not split
  // into rows.
  EXPECT_EQ(row.pixel(130, 300) & 0xFFFFFFu, Rgb(Colour(5)));
  EXPECT_EQ(row.pixel(130, 10) & 0xFFFFFFu, Rgb(Colour(5)));
  EXPECT_TRUE(four->IsEnabled(res::ID_EDIT_COPY));

  for (int bits : {1, 24}) {
    SCOPED_TRACE(bits);
    CDibDoc* doc = GraphicDoc(bits);
    CPalView* view = ViewOf(doc);
    EXPECT_FALSE(view->m_bGridShown);
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixel(5, 5) & 0xFFFFFFu, 0x808080u);
    EXPECT_EQ(shot.pixel(395, 315) & 0xFFFFFFu, 0x808080u);
    // The text is drawn somewhere in the middle row.
    bool text = false;
    // Looks along the middle line of the 320 pixel height for a pixel that is not background, so
    // the check does not depend on the font or the wording.
    for (int x = 0; x < 400 && !text; ++x) text = (shot.pixel(x, 160) & 0xFFFFFFu) != 0x808080u;
    EXPECT_TRUE(text);
    // The hook would answer OK with a new colour, so a double-click that reached the dialog would
    // show up both in asked_ and in the modified flag.
    Answer(IDOK, PALETTEENTRY{9, 9, 9, 0});
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(asked_.empty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(view->IsEnabled(res::ID_EDIT_COPY));
    EXPECT_FALSE(view->IsEnabled(res::ID_EDIT_PASTE));
  }
}

TEST_F(PalViewTest, FourBitPaneReplacesAndGraphicUndoRestores) {
  // All pixels use index 5, the entry edited below, so pixel (0, 0) of the screen bitmap shows
  // whether the edit and its undo reached the display.
  CDibDoc* doc = GraphicDoc(4, 5);
  CPalView* view = ViewOf(doc);
  Answer(IDOK, PALETTEENTRY{10, 20, 30, 0});
  QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(130, 300));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].index, 5);
  EXPECT_TRUE(doc->IsModified());
  // The image shows the new colour at the same index, on screen too.
  EXPECT_EQ(Rgb(DibColors(doc->m_dib.m_lpbi)[5]), 0x0A141Eu);
  EXPECT_EQ(doc->m_bitmap.Image().pixel(0, 0) & 0xFFFFFFu, 0x0A141Eu);
  ASSERT_TRUE(doc->CanUndo());
  // One edit makes one undo step, though it changes both the colour table and the display.
  EXPECT_EQ(doc->GetUndoStore()->GetCount(), 1);
  doc->Route(res::ID_EDIT_UNDO);
  EXPECT_EQ(Rgb(DibColors(doc->m_dib.m_lpbi)[5]), Rgb(Colour(5)));
  EXPECT_EQ(doc->m_bitmap.Image().pixel(0, 0) & 0xFFFFFFu, Rgb(Colour(5)));
}

TEST_F(PalViewTest, EightBitPaneDeleteRemapsPixelsAndUndoRestoresTheImage) {
  // Index 7 lies above the entry to be deleted, so the pixels must change to 6 to keep their
  // colour. Pixels with an index below 3 would not show whether they were remapped.
  CDibDoc* doc = GraphicDoc(8, 7);
  CPalView* view = ViewOf(doc);
  Answer(kEntryDelete);
  QTest::mouseDClick(view, Qt::LeftButton, {}, CellCentre(3));
  // The pixels follow their colour to its new place.
  EXPECT_EQ(DIBBits(doc->m_dib.m_lpbi)[0], 6);
  EXPECT_EQ(Rgb(DibColors(doc->m_dib.m_lpbi)[6]), Rgb(Colour(7)));
  EXPECT_EQ(doc->m_bitmap.Image().pixel(0, 0) & 0xFFFFFFu, Rgb(Colour(7)));
  doc->Route(res::ID_EDIT_UNDO);
  EXPECT_EQ(DIBBits(doc->m_dib.m_lpbi)[0], 7);
  EXPECT_EQ(Rgb(DibColors(doc->m_dib.m_lpbi)[3]), Rgb(Colour(3)));
}

TEST_F(PalViewTest, CopyOnePanePasteIntoAnother) {
  // The clipboard is shared by the tests in the process; without clearing it a palette left there
  // could enable Paste at once.
  QApplication::clipboard()->clear();
  CPaletteDoc* from = PaletteDoc(20);
  CPaletteDoc* to = PaletteDoc(3);
  CPalView* source = ViewOf(from);
  CPalView* target = ViewOf(to);
  EXPECT_FALSE(target->IsEnabled(res::ID_EDIT_PASTE));
  ASSERT_TRUE(source->IsEnabled(res::ID_EDIT_COPY));
  source->Route(res::ID_EDIT_COPY);
  ASSERT_TRUE(target->IsEnabled(res::ID_EDIT_PASTE));
  target->Route(res::ID_EDIT_PASTE);
  // The paste replaces the palette as a whole: 3 entries become 20, they are not joined to 23.
  ASSERT_EQ(to->m_palette.GetEntryCount(), 20);
  EXPECT_EQ(Rgb(to->m_palette.Entries()[19]), Rgb(Colour(19)));
  EXPECT_TRUE(to->IsModified());
  // Pasting into a palette document leaves no undo step, unlike the paste into a graphic further
  // down.
  EXPECT_FALSE(to->CanUndo());

  // Into a graphic's pane: the image is mapped onto the palette and shown so; Undo brings it back.
  CPaletteDoc* four = PaletteDoc(4);
  SetPalette(&four->m_palette, {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {250, 250, 250, 0}});
  ViewOf(four)->Route(res::ID_EDIT_COPY);
  // Colour(36) is (255, 219, 109). Its squared distance to entry 3 is 25 + 961 + 19881 = 20867,
  // against 59842 to the red entry, 78202 to green and 134302 to blue, so the pixels must become
  // 3.
  CDibDoc* graphic = GraphicDoc(8, 36);  // Colour(36) is closest to the near-white entry
  CPalView* pane = ViewOf(graphic);
  pane->Route(res::ID_EDIT_PASTE);
  EXPECT_EQ(DIBBits(graphic->m_dib.m_lpbi)[0], 3);
  EXPECT_EQ(Rgb(DibColors(graphic->m_dib.m_lpbi)[3]), 0xFAFAFAu);
  EXPECT_EQ(graphic->m_bitmap.Image().pixel(0, 0) & 0xFFFFFFu, 0xFAFAFAu);
  EXPECT_TRUE(graphic->IsModified());
  graphic->Route(res::ID_EDIT_UNDO);
  EXPECT_EQ(DIBBits(graphic->m_dib.m_lpbi)[0], 36);
  EXPECT_EQ(graphic->m_bitmap.Image().pixel(0, 0) & 0xFFFFFFu, Rgb(Colour(36)));
}

TEST_F(PalViewTest, MadeByClassNameAndRightButtonMenu) {
  const CRuntimeClass* cls = FindByName<CRuntimeClass>("CPalView");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls, RUNTIME_CLASS(CPalView));
  // This view is owned by the smart pointer and never enters views_, so TearDown does not delete
  // it a second time.
  std::unique_ptr<CObject> made(cls->CreateObject());
  auto* view = dynamic_cast<CPalView*>(made.get());
  ASSERT_NE(view, nullptr);
  CPaletteDoc* doc = PaletteDoc(256);
  doc->AddView(view);
  // At 160 x 160 the cells are 10 x 10, so the pixel (15, 15) is in column 1, row 1, index 17.
  // This shows that the grid follows the view's size.
  view->resize(160, 160);
  view->OnInitialUpdate();
  EXPECT_EQ(view->grab().toImage().pixel(15, 15) & 0xFFFFFFu, Rgb(Colour(17)));

  // The caller owns the menu that BuildContextMenu returns.
  std::unique_ptr<QMenu> menu(view->BuildContextMenu());
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text().toStdString(), "&Create Identity Palette...");
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_EQ(items[2]->text().toStdString(), "&Properties...");
  // The document lives on in docs_ until TearDown, so the view is taken off its list before the
  // smart pointer deletes it.
  doc->RemoveView(view);
}

TEST_F(PalViewTest, RealisesItsPaletteOnThePaletteDisplay) {
  // The display is a singleton, so the depth set here lasts until the change to 24 at the end of
  // the test.
  CDisplay::Instance().SetBitsPerPixel(8);
  std::vector<PALETTEENTRY> mine = Ramp(40), theirs = Ramp(40);
  // PC_NOCOLLAPSE asks for a free system slot for the entry instead of sharing one that already
  // has the colour, so the slots can be counted.
  for (auto& e : mine) e.peFlags = PC_NOCOLLAPSE;
  // The two palettes have no colour in common: the blue here is 77, while in the first palette it
  // is 3i + 1, which is never 77 for a whole i.
  for (auto& e : theirs) e = PALETTEENTRY{BYTE(255 - e.peRed), e.peBlue, 77, PC_NOCOLLAPSE};
  CPaletteDoc* doc = PaletteDoc(1);
  SetPalette(&doc->m_palette, mine);
  CPaletteDoc* other = PaletteDoc(1);
  SetPalette(&other->m_palette, theirs);
  // Views inside the main window, which passes palette changes on.
  CPalView* view = ViewOf(doc, &main_);
  CPalView* otherView = ViewOf(other, &main_);
  // Coming to the front changes the system colours once.
  doc->m_palette.UnrealizeObject();
  EXPECT_TRUE(view->OnQueryNewPalette());
  // The second call finds the colours already in place, so there is no change to report.
  EXPECT_FALSE(view->OnQueryNewPalette());
  // Activation realises in the foreground and tells the other views, which take what is left.
  otherView->OnActivateView(true, otherView, nullptr);
  const CDisplay& display = CDisplay::Instance();
  // Entry 5 is followed through the display's mapping to a system slot, and the colour in that
  // slot is then compared with the logical one.
  const BYTE slot = display.MapIndex(&other->m_palette, 5, theirs[5]);
  EXPECT_EQ(Rgb(display.GetSystemEntry(slot)), Rgb(theirs[5]));
  const BYTE mineSlot = display.MapIndex(&doc->m_palette, 5, mine[5]);
  EXPECT_NE(mineSlot, slot);
  EXPECT_EQ(Rgb(display.GetSystemEntry(mineSlot)), Rgb(mine[5]));  // 80 colours fit in the 236 free slots
  EXPECT_TRUE(view->OnQueryNewPalette());                             // it was pushed to the back
  CDisplay::Instance().SetBitsPerPixel(24);
  // A 24-bit display has no system palette to change, so the query reports nothing realised.
  EXPECT_FALSE(view->OnQueryNewPalette());
}

TEST_F(PalViewTest, ACancelledEditGivesTheViewItsPaletteBack) {
  CDisplay::Instance().SetBitsPerPixel(8);
  std::vector<PALETTEENTRY> mine = Ramp(40);
  for (auto& e : mine) e.peFlags = PC_NOCOLLAPSE;
  CPaletteDoc* doc = PaletteDoc(1);
  SetPalette(&doc->m_palette, mine);
  CPalView* view = ViewOf(doc, &main_);
  view->OnActivateView(true, view, nullptr);
  // The dialog's sample takes the foreground with colours that fill every free slot, then is cancelled.
  std::vector<PALETTEENTRY> sample(236);
  // These 236 colours differ from one another in red, and their blue of 250 is above the view's
  // highest, 39 x 3 + 1 = 118. None can therefore pass for a colour of the view's own palette.
  for (size_t i = 0; i < sample.size(); ++i) sample[i] = PALETTEENTRY{BYTE(i), 3, 250, PC_NOCOLLAPSE};
  VorPalette dialogPalette;
  SetPalette(&dialogPalette, sample);
  // Acts as a dialog that takes the foreground palette and then cancels. The palette is captured
  // by reference, so the double-click has to happen while dialogPalette is in scope.
  CPalView::s_editEntry = [&dialogPalette](QWidget*, PALETTEENTRY*, int) {
    CDC dc;
    CPalette* old = dc.SelectPalette(&dialogPalette, FALSE);
    dc.RealizePalette();
    // Puts the former palette back so that dialogPalette is no longer selected when the device
    // context goes.
    dc.SelectPalette(old, TRUE);
    return IDCANCEL;
  };
  QTest::mouseDClick(view, Qt::LeftButton, {}, CellCentre(5));
  const CDisplay& display = CDisplay::Instance();
  // Passes if the view has realised its palette again after the cancel; otherwise the slot for
  // entry 5 would still hold one of the sample's colours.
  EXPECT_EQ(Rgb(display.GetSystemEntry(display.MapIndex(&doc->m_palette, 5, mine[5]))), Rgb(mine[5]));
  EXPECT_FALSE(doc->IsModified());
  // Puts the shared display back to 24 bits for the tests that follow.
  CDisplay::Instance().SetBitsPerPixel(24);
}

// A small application: the palette and graphic types, a main window and the Properties window.
class PalFrameTest : public PalViewTest {
 protected:
  // The base part comes first: it sets the string table that LoadString reads and the main window
  // the application uses.
  void SetUp() override {
    PalViewTest::SetUp();
    app_.AddDocTemplate(new CMultiDocTemplate(res::IDR_GRAPHICTYPE, LoadString(res::IDR_GRAPHICTYPE),
                                              RUNTIME_CLASS(CDibDoc), RUNTIME_CLASS(CDibMDIChild),
                                              RUNTIME_CLASS(CDibImageView)));
    app_.AddDocTemplate(new CMultiDocTemplate(res::IDR_PALETTETYPE, LoadString(res::IDR_PALETTETYPE),
                                              RUNTIME_CLASS(CPaletteDoc), RUNTIME_CLASS(CPalMDIChild),
                                              RUNTIME_CLASS(CPalView)));
    // Links a graphic's Create Palette Window command to the palette documents: the palette passed
    // in is opened as a new document.
    CDibDoc::s_createPaletteWindow = [](const VorPalette& p) { CPaletteDoc::OpenWithPalette(p); };
    properties_ = std::make_unique<CPropertiesFrame>(&main_);
    main_.resize(800, 600);
    main_.show();
  }
  // Documents are closed while the templates, the hook and the Properties window still exist.
  // Objects that Qt has marked for later deletion are then deleted at once, as no event loop runs
  // here to do it. The Properties window is a child of main_ and is released before main_ goes;
  // the base part comes last.
  void TearDown() override {
    app_.CloseAllDocuments(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    properties_.reset();
    CDibDoc::s_createPaletteWindow = nullptr;
    PalViewTest::TearDown();
  }
  // Gives null for an id without a template. The tests use the result unchecked, so they must ask
  // for one of the two ids added in SetUp.
  CDocTemplate* Template(int id) {
    for (CDocTemplate* t : app_.GetTemplates())
      if (t->GetResourceId() == UINT(id)) return t;
    return nullptr;
  }
  std::string Title() const { return properties_->windowTitle().toStdString(); }
  std::unique_ptr<CPropertiesFrame> properties_;
};

TEST_F(PalFrameTest, CreatePaletteWindowFromAnEightBitGraphic) {
  // An empty path makes a new document; a path opens that file.
  auto* graphic = dynamic_cast<CDibDoc*>(Template(res::IDR_GRAPHICTYPE)->OpenDocumentFile({}));
  ASSERT_NE(graphic, nullptr);
  graphic->m_dib.Attach(Graphic(8, 0), TRUE);
  // Attach swaps the image beneath the document, so the document is told to update before the
  // command is used.
  graphic->UpdateAfterChange(TRUE);
  ASSERT_TRUE(graphic->IsEnabled(res::ID_PALETTE_CREATE_WINDOW));
  graphic->Route(res::ID_PALETTE_CREATE_WINDOW);

  const auto& palettes = Template(res::IDR_PALETTETYPE)->GetDocuments();
  ASSERT_EQ(palettes.size(), 1u);
  auto* doc = dynamic_cast<CPaletteDoc*>(palettes[0]);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_palette.GetEntryCount(), 256);
  EXPECT_EQ(Rgb(doc->m_palette.Entries()[100]), Rgb(Colour(100)));
  EXPECT_TRUE(doc->IsModified());
  ASSERT_NE(dynamic_cast<CPalView*>(doc->GetFirstView()), nullptr);
  EXPECT_NE(qobject_cast<CPalMDIChild*>(doc->GetFirstView()->GetParentFrame()), nullptr);
  // Lets the pending layout and activation events run, since the size and the Properties window
  // are read next.
  QApplication::processEvents();
  // 320 x 256 is 16 columns of 20 pixels by 16 rows of 16.
  EXPECT_EQ(doc->GetFirstView()->size(), QSize(320, 256));  // the window opens around its grid
  EXPECT_EQ(Title(), "Palette Properties");
  auto* page = dynamic_cast<CPropInspPalPropPg*>(properties_->GetSheet()->GetPage(0));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->m_strEntries, "256");

  // Only for 8-bit graphics.
  for (int bits : {1, 4, 24}) {
    graphic->m_dib.Attach(Graphic(bits, 0), TRUE);
    // The state is asked for directly after Attach, with no update between, so it has to follow
    // the depth of the image now held.
    EXPECT_FALSE(graphic->IsEnabled(res::ID_PALETTE_CREATE_WINDOW)) << bits;
  }
}

TEST_F(PalFrameTest, PropertiesFollowThePaletteWindowAndResetAfterTheLast) {
  // This document has no window or template; it serves to write the file that is opened below.
  CPaletteDoc source;
  SetPalette(&source.m_palette, Ramp(12));
  ASSERT_TRUE(source.OnSaveDocument(dir_.filePath("twelve.pal").toStdString()));

  // File Open by type: the file's palette, not modified.
  auto* opened = dynamic_cast<CPaletteDoc*>(Template(res::IDR_PALETTETYPE)->OpenDocumentFile(dir_.filePath("twelve.pal").toStdString()));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->m_palette.GetEntryCount(), 12);
  EXPECT_FALSE(opened->IsModified());
  QApplication::processEvents();
  EXPECT_EQ(Title(), "Palette Properties");
  EXPECT_EQ(dynamic_cast<CPropInspPalPropPg*>(properties_->GetSheet()->GetPage(0))->m_strEntries, "12");

  // File New: one black entry, modified; activating a window shows its own palette.
  auto* fresh = dynamic_cast<CPaletteDoc*>(Template(res::IDR_PALETTETYPE)->OpenDocumentFile({}));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->m_palette.GetEntryCount(), 1);
  EXPECT_TRUE(fresh->IsModified());
  QApplication::processEvents();
  EXPECT_EQ(dynamic_cast<CPropInspPalPropPg*>(properties_->GetSheet()->GetPage(0))->m_strEntries, "1");
  // Going back to the first window must change the page from 1 to 12, although neither palette has
  // changed.
  main_.MDIActivate(opened->GetFirstView()->GetParentFrame());
  QApplication::processEvents();
  EXPECT_EQ(dynamic_cast<CPropInspPalPropPg*>(properties_->GetSheet()->GetPage(0))->m_strEntries, "12");

  // Closing one window leaves the other's page; closing the last goes back to "No Selection".
  opened->GetFirstView()->GetParentFrame()->DestroyWindow();
  QApplication::processEvents();
  EXPECT_EQ(Title(), "Palette Properties");
  fresh->GetFirstView()->GetParentFrame()->DestroyWindow();
  QApplication::processEvents();
  EXPECT_EQ(Title(), "Properties");
  EXPECT_NE(dynamic_cast<CPropInspGenPropPg*>(properties_->GetSheet()->GetPage(0)), nullptr);
}

}  // namespace

namespace {

// A w x 2 image of `bits` whose top row's pixel x holds index (or, at 24 bits, blue) x + 1, the bottom row 0;
// the table's entry i is (i, 2i, 3i).
BITMAPINFOHEADER* PixelImage(int w, int bits) {
  const int n = bits <= 8 ? 1 << bits : 0;
  const DWORD row = DIBRowBytes(LONG(w), WORD(bits));
  // The block is a 40-byte header, n table entries of 4 bytes and two rows. GHND zeroes it, which
  // gives the empty bottom row and lets the cases below set bits with |=.
  auto* p = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GHND, 40 + size_t(n) * 4 + row * 2));
  *p = BITMAPINFOHEADER{40, w, 2, 1, WORD(bits), BI_RGB, row * 2, 0, 0, 0, 0};
  auto* table = reinterpret_cast<RGBQUAD*>(p + 1);
  for (int i = 0; i < n; ++i) table[i] = RGBQUAD{BYTE(3 * i), BYTE(2 * i), BYTE(i), 0};
  BYTE* top = reinterpret_cast<BYTE*>(p + 1) + n * 4 + row;  // bottom-up: the top row is the second
  for (int x = 0; x < w; ++x) {
    // The value wraps at the table size: at 1 bit, x = 1 gives 2 % 2 = 0, and at 24 bits it wraps
    // at 256.
    const int v = (x + 1) % (n ? n : 256);
    switch (bits) {
      case 1:
        // The leftmost pixel is the highest bit, so x = 0 with value 1 sets 0x80.
        top[x / 8] |= BYTE(v << (7 - x % 8));
        break;
      case 4:
        // The even pixel takes the upper half of the byte: x = 2 and x = 3 hold 3 and 4 and
        // together make 0x34.
        top[x / 2] |= BYTE(x % 2 ? v : v << 4);
        break;
      case 8:
        top[x] = BYTE(v);
        break;
      case 24:
        // The bytes are in the order blue, green, red, so x = 5 holds 6, 7, 9 and must read
        // 009:007:006.
        top[3 * x] = BYTE(v), top[3 * x + 1] = 7, top[3 * x + 2] = 9;
        break;
    }
  }
  return p;
}

TEST(PixelReadout, IndexAndColourAtEveryDepthInThePaletteViewsFormat) {
  struct Case {
    int bits, x, y;
    const char* text;
  } cases[] = {
      {1, 0, 0, "Index: 001 RGB 001:002:003"},  {1, 1, 0, "Index: 000 RGB 000:000:000"},
      {4, 2, 0, "Index: 003 RGB 003:006:009"},  {4, 3, 1, "Index: 000 RGB 000:000:000"},
      {8, 4, 0, "Index: 005 RGB 005:010:015"},  {8, 84, 0, "Index: 085 RGB 085:170:255"},
      {24, 5, 0, "Index: --- RGB 009:007:006"}, {24, 5, 1, "Index: --- RGB 000:000:000"},
  };
  // This test has no fixture, so it registers the string table itself and puts the former one back
  // at the end.
  const auto previous = RegisterStringTable(res::StringTable());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits at " + std::to_string(c.x) + "," + std::to_string(c.y));
    VorDIB image;
    image.Attach(PixelImage(90, c.bits), TRUE);
    EXPECT_EQ(PixelStatusText(image, c.x, c.y), c.text);
    // Column 90 is the first one past the right edge and row -1 is above the image; both give an
    // empty text, not the nearest pixel.
    EXPECT_EQ(PixelStatusText(image, 90, 0), "");
    EXPECT_EQ(PixelStatusText(image, 0, -1), "");
  }
  RegisterStringTable(previous);
}

}  // namespace
