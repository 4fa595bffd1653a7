// The processing wizard's sheet and its ten pages: what each page shows on activation, what its
// controls store, and where Next, Back and Finish lead.
#include "batch/ProcessWizard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>
#include <span>
#include <string>
#include <utility>

#include "image/ConvertJob.h"
#include "image/ProcessCommand.h"
#include "platform/DataExchange.h"
#include "platform/Display.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"
#include "res/WizardDialogs.h"

using namespace res;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// The decimal resource id is a widget's object name, which is how Control() finds a control on the
// active page.
QString Id(int id) { return QString::number(id); }

// The largest size a batch resize is asked for. A current camera's picture is wider than 2048 pixels,
// so that old limit would refuse to keep a photograph's own size.
constexpr int kMaxSize = kMaxResizeSide;

// The first page after the function page, by function.
constexpr int kFirstPage[kFnCount] = {IDD_WIZ_COLORS,   IDD_WIZ_IMAGE_TYPE, IDD_WIZ_FLIP,  IDD_WIZ_PALETTE,
                                      IDD_WIZ_IDENTITY, IDD_WIZ_SIZE,       IDD_WIZ_ROTATE};
// The function page's before-and-after pictures, by function.
constexpr int kFunctionPicture[kFnCount][2] = {
    {IDB_WIZ_ORIGINAL, IDB_WIZ_COLORS},       {IDB_WIZ_ORIGINAL, IDB_WIZ_FILE_FORMAT},
    {IDB_WIZ_ORIGINAL, IDB_WIZ_FLIPPED},      {IDB_WIZ_PALETTE, IDB_WIZ_FILE_FORMAT},
    {IDB_WIZ_IMAGE_PALETTE, IDB_WIZ_PALETTE}, {IDB_WIZ_ORIGINAL, IDB_WIZ_RESIZED},
    {IDB_WIZ_ORIGINAL, IDB_WIZ_ROTATED}};

// The dither list of each colour choice: option string and operation code.
struct DitherOption {
  int text;
  // Kept as the combo item's data and stored in nDither, so the list position itself is never
  // stored.
  int op;
};
// In these tables the first row is also the fallback: FillList selects it when the stored code is
// not in the list.
constexpr DitherOption kMonoOptions[] = {
    {IDS_OPT_PATTERN, kOpMonoPattern}, {IDS_OPT_HALFTONE, kOpMonoHalftone}, {IDS_OPT_DIFFUSION, kOpMonoDiffusion}};
constexpr DitherOption k16Options[] = {{IDS_OPT_PATTERN, kOp16Pattern},
                                       {IDS_OPT_DIFFUSION, kOp16Diffusion},
                                       {IDS_OPT_OCTREE_VGA, kOp16OctreeVga},
                                       {IDS_OPT_OCTREE, kOp16Octree}};
constexpr DitherOption k256Options[] = {{IDS_OPT_GRAY_SCALE, kOp256GrayScale},
                                        {IDS_OPT_POPULARITY, kOp256Popularity},
                                        {IDS_OPT_MEDIAN_CUT, kOp256MedianCut},
                                        {IDS_OPT_OCTREE, kOp256Octree}};
constexpr DitherOption kTrueOptions[] = {{IDS_OPT_TRUE_COLOR_PROMOTION, kOpTrueColorPromotion}};
// The spans view constant arrays, so they stay valid after the return. No case yields an empty
// span, and FillList depends on that because it reads the selected row without a test.
std::span<const DitherOption> DitherOptions(int colors) {
  switch (colors) {
    case CWizardValues::kMono:
      return kMonoOptions;
    case CWizardValues::k16:
      return k16Options;
    case CWizardValues::k256:
      return k256Options;
    default:
      return kTrueOptions;
  }
}

// Dialog units of the pages' font.
QSize DialogUnits(const QWidget* w, int x, int y) {
  // A horizontal unit is a quarter of the average character width, a vertical one an eighth of the
  // font height. With a width of 7 and a height of 16, 80 x 140 units become 140 x 280 pixels.
  // Multiplying before dividing keeps the rounding loss under one pixel.
  const QFontMetrics m = w->fontMetrics();
  return QSize(x * m.averageCharWidth() / 4, y * m.height() / 8);
}

// The illustration area: the page's picture, centred on the page's background.
class CWizardPicture : public QWidget {
 public:
  explicit CWizardPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(Id(IDC_WIZ_PICTURE));
    // The pixel minimums take over for small fonts: at an average character width of 6, 80 units
    // give 120 pixels, which is raised to 136.
    const QSize area = DialogUnits(this, 80, 140);
    setFixedWidth(std::max(area.width(), 136));
    setMinimumHeight(std::max(area.height(), 216));
  }
  void SetPixmap(QPixmap pixmap) {
    m_pixmap = std::move(pixmap);
    update();
  }
  const QPixmap& Pixmap() const { return m_pixmap; }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Until a page is first activated it has no picture, and just the background shows.
    if (m_pixmap.isNull()) return;
    QPainter p(this);
    // The size in device-independent pixels keeps a high-resolution pixmap centred: 272 pixels at
    // a ratio of 2 count as 136, so in a widget 200 wide the picture starts at 32. A picture
    // larger than the widget gets negative offsets and is cut evenly on both sides.
    const QSize size = m_pixmap.deviceIndependentSize().toSize();
    p.drawPixmap(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), m_pixmap);
  }

 private:
  QPixmap m_pixmap;
};

}  // namespace

// --- Pages ---------------------------------------------------------------------------------------------

// A page of the sheet: the illustration at the left, the prompt at the top right and the page's own
// controls below it.
class CWizardPage : public QWidget {
 public:
  // The page is made without a parent; the sheet's stack adopts it in addWidget and deletes it.
  // This constructor builds the common frame, and the derived constructors then put their controls
  // into Body().
  CWizardPage(CProcessWizard* sheet, int templateId) : QWidget(nullptr), m_pSheet(sheet), m_nTemplate(templateId) {
    setObjectName(Id(templateId));
    setWindowTitle(Caption());
    auto* layout = new QHBoxLayout(this);
    m_pPicture = new CWizardPicture(this);
    layout->addWidget(m_pPicture);
    auto* right = new QVBoxLayout;
    auto* prompt = new QLabel(Text(IDC_WIZ_PROMPT), this);
    prompt->setObjectName(Id(IDC_WIZ_PROMPT));
    prompt->setWordWrap(true);
    right->addWidget(prompt);
    right->addSpacing(fontMetrics().height() / 2);
    // The body layout goes in before the stretch, so controls added later by a derived page stay
    // at the top and the spare height collects below them.
    m_pBody = new QVBoxLayout;
    right->addLayout(m_pBody);
    right->addStretch();
    layout->addLayout(right, 1);
    setMinimumSize(DialogUnits(this, 276, 140).expandedTo(QSize(440, 230)));
  }

  int TemplateId() const { return m_nTemplate; }
  // Id 0 asks for the template's own caption; the sheet reads its title the same way.
  QString Caption() const { return Text(0); }
  const QPixmap& Picture() const { return m_pPicture->Pixmap(); }

  // The page becomes the active one: its controls show the stored values, the buttons and the picture
  // are set.
  virtual void OnSetActive() = 0;
  // Next: the template to go to after the values were stored, -1 to stay.
  virtual int OnWizardNext() { return -1; }
  // Back: the page stores what it holds first.
  virtual void OnWizardBack() {}
  // Finish: false to stay.
  virtual bool OnWizardFinish() { return true; }

 protected:
  QString Text(int controlId) const { return Q(WizardDialogText(m_nTemplate, controlId)); }
  void SetPicture(int first, int second = 0) { m_pPicture->SetPixmap(ComposeWizardPicture(first, second)); }
  QVBoxLayout* Body() const { return m_pBody; }
  // One record is shared by the pages and the sheet. A page reads it on activation and writes to
  // it on a click, Next, Back or Finish, so the pages need no links to each other.
  CWizardValues& V() const { return WizardValues(); }

  QRadioButton* MakeRadio(int id, QWidget* parent) {
    auto* b = new QRadioButton(Text(id), parent);
    b->setObjectName(Id(id));
    return b;
  }
  // A labelled edit with a Browse button beside it.
  QLineEdit* MakeBrowseRow(int labelId, int editId, int browseId, std::function<void()> onBrowse) {
    // The edit is made before its label because the label needs it as buddy.
    auto* edit = new QLineEdit(this);
    edit->setObjectName(Id(editId));
    auto* browse = new QPushButton(Text(browseId), this);
    browse->setObjectName(Id(browseId));
    // Qt would otherwise make Browse the default button when it takes the focus, in place of Next
    // or Finish.
    browse->setAutoDefault(false);
    Body()->addWidget(MakeLabel(labelId, edit));
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browse);
    Body()->addLayout(row);
    connect(browse, &QPushButton::clicked, this, std::move(onBrowse));
    return edit;
  }
  QLabel* MakeLabel(int id, QWidget* buddy) {
    auto* l = new QLabel(Text(id), this);
    l->setObjectName(Id(id));
    // The buddy lets the label's mnemonic key move the focus to the control.
    l->setBuddy(buddy);
    return l;
  }
  // Radio buttons in a column, in one exclusive group whose ids are their positions.
  QButtonGroup* MakeRadioGroup(std::initializer_list<int> ids, QWidget* parent, QLayout* into) {
    // Ids count from 0 in the order of the list, and the pages store that id as the value.
    // Reordering the ids passed in therefore changes what a stored number means.
    auto* group = new QButtonGroup(this);
    int i = 0;
    for (int id : ids) {
      QRadioButton* b = MakeRadio(id, parent);
      group->addButton(b, i++);
      into->addWidget(b);
    }
    return group;
  }
  static void Check(QButtonGroup* group, int index) {
    // setChecked does not raise idClicked, so showing a stored value does not run the code that
    // stores a click. An index without a button is ignored.
    if (QAbstractButton* b = group->button(index)) b->setChecked(true);
  }

  // Not owned: the page is a child of the sheet's stack and goes with it.
  CProcessWizard* m_pSheet;

 private:
  int m_nTemplate;
  CWizardPicture* m_pPicture;
  QVBoxLayout* m_pBody;
};

namespace {

// A page of radio buttons that store one choice, with a picture that may follow the choice.
class CChoicePage : public CWizardPage {
 public:
  // The value is written through the pointer on every click, so it must point at storage that
  // outlives the page; the derived pages pass fields of the shared record. Next has nothing left
  // to store for these pages.
  CChoicePage(CProcessWizard* sheet, int templateId, std::initializer_list<int> ids, int* value)
      : CWizardPage(sheet, templateId), m_pValue(value) {
    auto* column = new QVBoxLayout;
    m_pGroup = MakeRadioGroup(ids, this, column);
    Body()->addLayout(column);
    connect(m_pGroup, &QButtonGroup::idClicked, this, [this](int index) {
      *m_pValue = index;
      ShowPicture();
    });
  }
  void OnSetActive() override {
    // The stored value is checked first and the picture drawn last, since a derived ShowPicture
    // may depend on that value.
    Check(m_pGroup, *m_pValue);
    m_pSheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    ShowPicture();
  }
  int OnWizardNext() override { return IDD_WIZ_OVERWRITE; }

 protected:
  virtual void ShowPicture() = 0;
  QButtonGroup* m_pGroup;
  int* m_pValue;
};

// The start page, whose choice selects the branch the sheet follows. Unlike the radio pages it
// stores the choice on Next; until then the combo box holds it, and still holds it when the user
// comes back. It offers no Back, as nothing precedes it.
class CFunctionPage : public CWizardPage {
 public:
  explicit CFunctionPage(CProcessWizard* sheet) : CWizardPage(sheet, IDD_WIZ_FUNCTION) {
    m_pList = new QComboBox(this);
    m_pList->setObjectName(Id(IDC_WIZ_FUNCTION));
    // The function names must be consecutive strings in the same order as kFirstPage and
    // kFunctionPicture, because one index serves all three.
    for (int i = 0; i < kFnCount; ++i) m_pList->addItem(Q(LoadString(IDS_FUNCTION_FIRST + i)));
    m_pList->setCurrentIndex(0);
    Body()->addWidget(m_pList);
    // Connected after the list is filled, so adding the items does not redraw the picture.
    connect(m_pList, &QComboBox::currentIndexChanged, this, [this] { ShowPicture(); });
  }
  void OnSetActive() override {
    m_pSheet->SetWizardButtons(PSWIZB_NEXT);
    ShowPicture();
  }
  int OnWizardNext() override {
    // A combo box without a selection reports -1, which would index before the start of the
    // tables; it is taken as the first function.
    V().nFunction = std::max(0, m_pList->currentIndex());
    return kFirstPage[V().nFunction];
  }

 private:
  void ShowPicture() {
    const int fn = std::max(0, m_pList->currentIndex());
    SetPicture(kFunctionPicture[fn][0], kFunctionPicture[fn][1]);
  }
  QComboBox* m_pList;
};

// This page serves two routes: the colour function, where every depth is offered, and the file
// format function, where the format chosen one page earlier limits the depths.
class CColorsPage : public CWizardPage {
 public:
  explicit CColorsPage(CProcessWizard* sheet) : CWizardPage(sheet, IDD_WIZ_COLORS) {
    auto* group = new QGroupBox(Text(IDC_WIZ_LABEL_COLORS), this);
    group->setObjectName(Id(IDC_WIZ_LABEL_COLORS));
    auto* column = new QVBoxLayout(group);
    m_pGroup = MakeRadioGroup({IDC_WIZ_MONO, IDC_WIZ_16, IDC_WIZ_256, IDC_WIZ_TRUE}, group, column);
    Body()->addWidget(group);
    m_pList = new QComboBox(this);
    m_pList->setObjectName(Id(IDC_WIZ_DITHER));
    auto* row = new QHBoxLayout;
    row->addWidget(MakeLabel(IDC_WIZ_LABEL_DITHER, m_pList));
    row->addWidget(m_pList, 1);
    Body()->addSpacing(fontMetrics().height() / 2);
    Body()->addLayout(row);
    connect(m_pGroup, &QButtonGroup::idClicked, this, [this](int index) {
      // The depth must be stored before FillList runs, since FillList reads it to pick the list
      // and the slot.
      V().nColors = index;
      FillList();
    });
    connect(m_pList, &QComboBox::currentIndexChanged, this, [this](int item) {
      // Rebuilding the list also raises this signal: clear() reports -1, and the first item added
      // becomes current. Without the flag that would overwrite the remembered dither. Each depth
      // has its own slot, so going from 256 colours to 16 and back brings the earlier choice up
      // again.
      if (!m_bFilling && item >= 0) V().nDither[size_t(V().nColors)] = m_pList->itemData(item).toInt();
    });
  }
  void OnSetActive() override {
    // The page object lives through the whole run, so buttons disabled for a format on an earlier
    // visit have to be enabled again first.
    for (QAbstractButton* b : m_pGroup->buttons()) b->setEnabled(true);
    if (V().nFunction == kFnFileFormat) {
      // Only the depths the chosen format stores; the deepest of them is chosen.
      const uint32_t mask = CConvertJob::DepthMaskOf(V().nFormatId);
      // One mask bit per radio button, from mono to true colour. The loop goes upwards and the
      // last match wins: a mask of 0x1100 disables buttons 0 and 1, sets nColors to 2 and then to
      // 3, and leaves true colour chosen.
      constexpr uint32_t kBit[4] = {0x1, 0x10, 0x100, 0x1000};
      for (int i = 0; i < 4; ++i) {
        if (mask & kBit[i])
          V().nColors = i;
        else
          m_pGroup->button(i)->setEnabled(false);
      }
    }
    // Done after the mask loop, which may have changed nColors; the list below follows the same
    // value.
    Check(m_pGroup, V().nColors);
    FillList();
    m_pSheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    SetPicture(IDB_WIZ_COLORS);
  }
  int OnWizardNext() override {
    // The file format route passes over the overwrite page, so the output mode that page would
    // have stored is set here.
    if (V().nFunction != kFnFileFormat) return IDD_WIZ_OVERWRITE;
    V().nOutputMode = CWizardValues::kNewImage;  // a new format always makes new images
    return IDD_WIZ_OUTPUT_FOLDER;
  }

 private:
  void FillList() {
    const std::span<const DitherOption> options = DitherOptions(V().nColors);
    // A reference into the shared record: it is compared in the loop and written back at the end.
    int& stored = V().nDither[size_t(V().nColors)];
    m_bFilling = true;
    m_pList->clear();
    int select = 0;
    for (size_t i = 0; i < options.size(); ++i) {
      m_pList->addItem(Q(LoadString(options[i].text)), options[i].op);
      if (options[i].op == stored) select = int(i);
    }
    m_pList->setCurrentIndex(select);
    m_bFilling = false;
    // A stored code that is not in this depth's list is replaced by the first row's code, so the
    // record agrees with what the list shows even if the user never touches it.
    stored = options[size_t(select)].op;
  }
  QButtonGroup* m_pGroup;
  QComboBox* m_pList;
  bool m_bFilling = false;
};

class CImageTypePage : public CWizardPage {
 public:
  explicit CImageTypePage(CProcessWizard* sheet) : CWizardPage(sheet, IDD_WIZ_IMAGE_TYPE) {
    m_pList = new QComboBox(this);
    m_pList->setObjectName(Id(IDC_WIZ_IMAGE_TYPE));
    auto* row = new QHBoxLayout;
    row->addWidget(MakeLabel(IDC_WIZ_LABEL_IMAGE_TYPE, m_pList));
    row->addWidget(m_pList, 1);
    Body()->addLayout(row);
  }
  void OnSetActive() override {
    // The list is rebuilt on each visit and the selection is found again from the stored format
    // and extension, not from the old position.
    m_pList->clear();
    int select = -1;
    bool sameExtension = false;
    for (const SaveAsRow& row : SaveAsRows()) {
      const int item = m_pList->count();
      m_pList->addItem(row.text, row.format);
      if (row.format != V().nFormatId) continue;
      // Two types share a format (BMP Compressed as .bmp and .rle): the one chosen before comes back.
      const bool same = ExtensionOfType(row.text) == V().strExtension;
      // The first row with the stored format is taken, and a later one replaces it only when its
      // extension matches and no earlier row's did. With .rle stored and the .bmp row first, the
      // .bmp row is selected and then gives way to the .rle row; with .bmp stored it stays.
      if (select < 0 || (same && !sameExtension)) {
        select = item;
        sameExtension = same;
      }
    }
    // A stored format that no row offers falls back to the first row.
    m_pList->setCurrentIndex(std::max(select, 0));
    m_pSheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    SetPicture(IDB_WIZ_FILE_FORMAT);
  }
  int OnWizardNext() override {
    const int item = m_pList->currentIndex();
    if (item < 0) return -1;
    // Both values must be stored before the colours page opens, as its activation derives the
    // allowed depths from nFormatId. The extension is kept too because the format alone cannot
    // tell apart two rows that share it.
    V().nFormatId = m_pList->itemData(item).toInt();
    V().strExtension = ExtensionOfType(m_pList->itemText(item).toStdString());
    return IDD_WIZ_COLORS;
  }

 private:
  QComboBox* m_pList;
};

// nFlip is the button's position: 0 for horizontal, 1 for vertical.
class CFlipPage : public CChoicePage {
 public:
  explicit CFlipPage(CProcessWizard* sheet)
      : CChoicePage(sheet, IDD_WIZ_FLIP, {IDC_WIZ_HORIZONTAL, IDC_WIZ_VERTICAL}, &WizardValues().nFlip) {}

 private:
  void ShowPicture() override { SetPicture(IDB_WIZ_FLIPPED); }
};

class CIdentityPage : public CChoicePage {
 public:
  explicit CIdentityPage(CProcessWizard* sheet)
      : CChoicePage(sheet, IDD_WIZ_IDENTITY, {IDC_WIZ_TABLE_LOOKUP, IDC_WIZ_PALETTE_MANAGER},
                    &WizardValues().nIdentityStyle) {}
  void OnSetActive() override {
    // The Palette Manager style needs a screen with a hardware palette.
    const bool palette = (CDisplay::Instance().GetDeviceCaps(RASTERCAPS) & RC_PALETTE) != 0;
    // The stored style is put back to 0 before the base class checks a button; otherwise the
    // button about to be disabled could be the one checked.
    if (!palette) V().nIdentityStyle = 0;
    m_pGroup->button(1)->setEnabled(palette);
    // Comes last, because it checks the button and picks the picture from the value corrected
    // above.
    CChoicePage::OnSetActive();
  }

 private:
  void ShowPicture() override { SetPicture(*m_pValue == 0 ? IDB_WIZ_PALETTE : IDB_WIZ_PALETTE_MANAGER); }
};

// nRotate is the button's position, not an angle: 0, 1 and 2 stand for 90, 180 and 270 degrees.
class CRotatePage : public CChoicePage {
 public:
  explicit CRotatePage(CProcessWizard* sheet)
      : CChoicePage(sheet, IDD_WIZ_ROTATE, {IDC_WIZ_ROTATE_90, IDC_WIZ_ROTATE_180, IDC_WIZ_ROTATE_270},
                    &WizardValues().nRotate) {}

 private:
  void ShowPicture() override { SetPicture(IDB_WIZ_ROTATED); }
};

class CPalettePage : public CWizardPage {
 public:
  explicit CPalettePage(CProcessWizard* sheet) : CWizardPage(sheet, IDD_WIZ_PALETTE) {
    m_pFile = MakeBrowseRow(IDC_WIZ_LABEL_FILE, IDC_WIZ_PALETTE_FILE, IDC_WIZ_PALETTE_BROWSE, [this] { OnBrowse(); });
    m_pDither = new QCheckBox(Text(IDC_WIZ_DITHER_IMAGE), this);
    m_pDither->setObjectName(Id(IDC_WIZ_DITHER_IMAGE));
    Body()->addWidget(m_pDither);
  }
  void OnSetActive() override {
    m_pFile->setText(Q(V().strPaletteFile));
    m_pDither->setChecked(V().bDitherPalette != FALSE);
    m_pSheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    SetPicture(IDB_WIZ_PALETTE, IDB_WIZ_FILE_FORMAT);
  }
  int OnWizardNext() override {
    // Stored before the test, so a refused name is kept in the record as typed.
    Store();
    // A folder is no palette file: the batch could read nothing from it.
    if (!QFileInfo(Q(V().strPaletteFile)).isFile()) {
      AfxMessageBox(LoadString(IDS_WIZ_PALETTE_FILE_NEEDED), MB_ICONEXCLAMATION);
      // Focus and selection let the user type straight over the refused name.
      m_pFile->setFocus(Qt::OtherFocusReason);
      m_pFile->selectAll();
      return -1;
    }
    return IDD_WIZ_OVERWRITE;
  }
  // Back stores without testing the file, so an unfinished name does not hold the user on the
  // page.
  void OnWizardBack() override { Store(); }

 private:
  void Store() {
    V().strPaletteFile = m_pFile->text().toStdString();
    V().bDitherPalette = m_pDither->isChecked() ? TRUE : FALSE;
  }
  // The dialog just fills the field; the record changes on Next or Back. Cancelling leaves the
  // text as it was.
  void OnBrowse() {
    FileDialogRequest req;
    req.open = true;
    req.filter = LoadString(IDS_PALETTE_FILTERS);
    req.mustExist = true;
    req.initialDir = m_pSheet->OpenPath();
    const FileDialogResult r = GetPrompter()->FileDialog(req);
    if (r.accepted && !r.paths.empty()) m_pFile->setText(Q(r.paths.front()));
  }
  QLineEdit* m_pFile;
  QCheckBox* m_pDither;
};

class CSizePage : public CWizardPage {
 public:
  explicit CSizePage(CProcessWizard* sheet) : CWizardPage(sheet, IDD_WIZ_SIZE) {
    auto* grid = new QGridLayout;
    m_pEdit[0] = new QLineEdit(this);
    m_pEdit[1] = new QLineEdit(this);
    m_pEdit[0]->setObjectName(Id(IDC_WIZ_WIDTH));
    m_pEdit[1]->setObjectName(Id(IDC_WIZ_HEIGHT));
    grid->addWidget(MakeLabel(IDC_WIZ_LABEL_WIDTH, m_pEdit[0]), 0, 0);
    grid->addWidget(m_pEdit[0], 0, 1);
    grid->addWidget(MakeLabel(IDC_WIZ_LABEL_HEIGHT, m_pEdit[1]), 1, 0);
    grid->addWidget(m_pEdit[1], 1, 1);
    grid->setColumnStretch(2, 1);
    Body()->addLayout(grid);
    // Leaving a field checks it, while this page is the one shown and is not checking already.
    m_leave = std::make_unique<CLeaveCheck>(
        sheet, sheet->Button(IDC_WIZ_CANCEL), [this](QLineEdit* e) { return CheckField(e == m_pEdit[0] ? 0 : 1); },
        [this] { return !m_bChecking && m_pSheet->ActivePage() == this; });
    for (QLineEdit* e : m_pEdit) {
      // Room for eight digits plus a margin of 16 pixels.
      e->setMaximumWidth(fontMetrics().horizontalAdvance(QString(8, '0')) + 16);
      m_leave->Watch(e);
    }
  }
  void OnSetActive() override {
    m_pEdit[0]->setText(QString::number(unsigned(V().nWidth)));
    m_pEdit[1]->setText(QString::number(unsigned(V().nHeight)));
    m_pSheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    SetPicture(IDB_WIZ_RESIZED);
  }
  int OnWizardNext() override {
    // Next by the keyboard leaves no field, so both are checked here too: a size of 0 never reaches
    // the batch.
    for (int i = 0; i < 2; ++i)
      if (!CheckField(i)) return -1;
    // Reached when both fields passed, so both sizes are stored.
    Store();
    return IDD_WIZ_OVERWRITE;
  }
  // Back does not run CheckField: text that is not a size is dropped silently by Store.
  void OnWizardBack() override { Store(); }

 private:
  std::string& LastValid(int field) const { return field == 0 ? V().strLastValidWidth : V().strLastValidHeight; }

  // The field's text must be a size; otherwise it goes back to its last accepted text.
  bool CheckField(int field) {
    // Set during the check because the validation and the selection below may move the focus,
    // which would otherwise start the leave check again.
    m_bChecking = true;
    int value = 0;
    const bool ok = ValidateIntField(m_pEdit[field], 1, kMaxSize, &value);
    if (ok) {
      // The accepted text becomes the one a later refusal returns to.
      LastValid(field) = m_pEdit[field]->text().toStdString();
    } else {
      // If 100 was accepted and 0 is typed, the field goes back to 100 and the check still fails,
      // so Next stays on the page. The user sees the restored size, and a second Next takes it.
      m_pEdit[field]->setText(Q(LastValid(field)));
      m_pEdit[field]->selectAll();
    }
    m_bChecking = false;
    return ok;
  }
  // Only sizes are stored; a field holding anything else keeps the stored value.
  void Store() {
    // Same order as m_pEdit: width first, then height.
    int* values[2] = {&V().nWidth, &V().nHeight};
    for (int i = 0; i < 2; ++i) {
      long long v = 0;
      // The fields are judged separately: with a width of 0 and a height of 600, the width keeps
      // its stored value and the height becomes 600. The range is tested on the long long, so the
      // cast to int below cannot lose digits.
      if (ParseIntText(m_pEdit[i]->text().toStdString(), &v) == IntParse::kOk && v >= 1 && v <= kMaxSize)
        *values[i] = int(v);
    }
  }

  QLineEdit* m_pEdit[2];
  bool m_bChecking = false;
  // Ends with the page's own members: the edits' focus-out as the widgets go must not reach them.
  std::unique_ptr<CLeaveCheck> m_leave;
};

// The branches other than file format meet here. Overwriting ends the wizard on this page, while
// making new images goes on to the folder page.
class COverwritePage : public CWizardPage {
 public:
  explicit COverwritePage(CProcessWizard* sheet) : CWizardPage(sheet, IDD_WIZ_OVERWRITE) {
    auto* column = new QVBoxLayout;
    // The button's position is stored directly as the output mode, so this order has to match the
    // values of kOverwrite and kNewImage.
    m_pGroup = MakeRadioGroup({IDC_WIZ_OVERWRITE, IDC_WIZ_NEW_IMAGE}, this, column);
    Body()->addLayout(column);
    connect(m_pGroup, &QButtonGroup::idClicked, this, [this](int mode) {
      V().nOutputMode = mode;
      ShowMode();
    });
  }
  void OnSetActive() override {
    Check(m_pGroup, V().nOutputMode);
    ShowMode();
  }
  // In overwrite mode Finish stands in place of Next, and -1 keeps the sheet here.
  int OnWizardNext() override { return V().nOutputMode == CWizardValues::kNewImage ? IDD_WIZ_OUTPUT_FOLDER : -1; }

 private:
  void ShowMode() {
    const bool overwrite = V().nOutputMode == CWizardValues::kOverwrite;
    // Run on each click as well as on activation, because the choice decides whether this is the
    // last page.
    m_pSheet->SetWizardButtons(PSWIZB_BACK | (overwrite ? PSWIZB_FINISH : PSWIZB_NEXT));
    SetPicture(overwrite ? IDB_WIZ_OVERWRITE : IDB_WIZ_NEW_IMAGE);
  }
  QButtonGroup* m_pGroup;
};

class COutputFolderPage : public CWizardPage {
 public:
  explicit COutputFolderPage(CProcessWizard* sheet) : CWizardPage(sheet, IDD_WIZ_OUTPUT_FOLDER) {
    m_pFolder = MakeBrowseRow(IDC_WIZ_LABEL_FOLDER, IDC_WIZ_FOLDER, IDC_WIZ_FOLDER_BROWSE, [this] { OnBrowse(); });
  }
  void OnSetActive() override {
    m_pFolder->setText(Q(V().strOutputFolder));
    m_pSheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    SetPicture(IDB_WIZ_FOLDER);
  }
  // Stored unchecked; whether the folder exists matters first at Finish.
  void OnWizardBack() override { V().strOutputFolder = m_pFolder->text().toStdString(); }
  bool OnWizardFinish() override {
    const std::string folder = m_pFolder->text().toStdString();
    // Stored before the questions below, so the name survives even when the user declines or the
    // folder cannot be made.
    V().strOutputFolder = folder;
    // No folder keeps each new image beside its source.
    if (folder.empty() || QFileInfo(Q(folder)).isDir()) return true;
    // Nothing is created without the user's consent; any answer but OK stays on the page with the
    // name still in the field.
    if (AfxMessageBox(FormatString(IDS_WIZ_CONFIRM_CREATE_DIR, folder), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
      return false;
    // mkpath also makes missing parent folders, so a path several levels deep needs a single
    // question.
    if (QDir().mkpath(Q(folder))) return true;
    AfxMessageBox(FormatString(IDS_WIZ_CREATE_DIR_FAILED, folder), MB_ICONEXCLAMATION);
    m_pFolder->setFocus(Qt::OtherFocusReason);
    return false;
  }

 private:
  void OnBrowse() {
    std::string folder;
    if (!GetPrompter()->FolderDialog("Directory Browser", m_pSheet->OpenPath(), &folder)) return;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Trailing slashes are gone by now: "/a/b//" has become "/a/b". The root "/" is left whole by
    // the size test.
    m_pFolder->setText(Q(folder));
  }
  QLineEdit* m_pFolder;
};

}  // namespace

// --- The sheet -----------------------------------------------------------------------------------------

CProcessWizard::CProcessWizard(QWidget* parent, std::string openPath)
    : QDialog(parent), m_strOpenPath(std::move(openPath)) {
  // Comes before the pages are built and the first one is activated, since they work on the shared
  // record.
  ResetWizardValues();
  setObjectName("ProcessWizard");
  setWindowTitle(Caption());
  m_pStack = new QStackedWidget(this);

  // The buttons come first so that pages can watch them; the focus chain is a ring, so Tab still goes
  // from the page's controls to Back, Next, Finish and Cancel.
  auto makeButton = [this](int id) {
    auto* b = new QPushButton(Q(WizardDialogText(IDD_WIZ_SHEET, id)), this);
    b->setObjectName(Id(id));
    return b;
  };
  m_pBack = makeButton(IDC_WIZ_BACK);
  m_pNext = makeButton(IDC_WIZ_NEXT);
  m_pFinish = makeButton(IDC_WIZ_FINISH);
  m_pCancel = makeButton(IDC_WIZ_CANCEL);
  // Back and Cancel must not become the default button by taking the focus; SetWizardButtons gives
  // that role to Next or Finish.
  m_pCancel->setAutoDefault(false);
  m_pBack->setAutoDefault(false);

  // The pages in the order the sheet is given them; Next decides the path through them.
  m_pages = {new CFunctionPage(this),  new CColorsPage(this),      new CImageTypePage(this), new CFlipPage(this),
             new CPalettePage(this),   new CIdentityPage(this),    new CRotatePage(this),    new CSizePage(this),
             new COverwritePage(this), new COutputFolderPage(this)};
  // The stack becomes the pages' parent and owner, so m_pages holds plain pointers that are not
  // deleted separately.
  for (CWizardPage* page : m_pages) m_pStack->addWidget(page);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_pBack);
  buttons->addWidget(m_pNext);
  buttons->addWidget(m_pFinish);
  buttons->addSpacing(fontMetrics().averageCharWidth() * 2);
  buttons->addWidget(m_pCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pStack);
  layout->addWidget(line);
  layout->addLayout(buttons);
  setTabOrder(m_pBack, m_pNext);
  setTabOrder(m_pNext, m_pFinish);
  setTabOrder(m_pFinish, m_pCancel);

  connect(m_pBack, &QPushButton::clicked, this, [this] { Back(); });
  connect(m_pNext, &QPushButton::clicked, this, [this] { Next(); });
  connect(m_pFinish, &QPushButton::clicked, this, [this] { Finish(); });
  connect(m_pCancel, &QPushButton::clicked, this, &CProcessWizard::reject);

  // Last, because activation sets the buttons' state and moves the focus along the finished chain.
  SetActivePage(IDD_WIZ_FUNCTION);
}

CProcessWizard::~CProcessWizard() = default;

// Any result other than Finish is returned as 0, so callers need a single comparison.
int CProcessWizard::DoModal() { return exec() == ID_WIZFINISH ? ID_WIZFINISH : 0; }

QString CProcessWizard::Caption() const { return Q(WizardDialogText(IDD_WIZ_SHEET, 0)); }

// The cast holds because nothing but wizard pages is put on the stack. Null while the stack is
// empty, as it is while the pages are being built; the callers that can run then test for it.
CWizardPage* CProcessWizard::Current() const { return static_cast<CWizardPage*>(m_pStack->currentWidget()); }

int CProcessWizard::ActivePageId() const { return Current() ? Current()->TemplateId() : 0; }

QWidget* CProcessWizard::ActivePage() const { return Current(); }

QWidget* CProcessWizard::Page(int templateId) const {
  for (CWizardPage* page : m_pages)
    if (page->TemplateId() == templateId) return page;
  return nullptr;
}

// Searches the active page alone, because ids such as the prompt's and the picture's occur on
// every page. The sheet's own buttons are outside the pages and come from Button().
QWidget* CProcessWizard::Control(int id) const { return Current() ? Current()->findChild<QWidget*>(Id(id)) : nullptr; }

QPushButton* CProcessWizard::Button(int id) const {
  switch (id) {
    case IDC_WIZ_BACK:
      return m_pBack;
    case IDC_WIZ_NEXT:
      return m_pNext;
    case IDC_WIZ_FINISH:
      return m_pFinish;
    case IDC_WIZ_CANCEL:
      return m_pCancel;
    default:
      return nullptr;
  }
}

QPixmap CProcessWizard::Picture() const { return Current() ? Current()->Picture() : QPixmap(); }

void CProcessWizard::SetWizardButtons(int flags) {
  // Remembered because Next, Back and Finish test these flags themselves, so a direct call obeys
  // the same limits as a click.
  m_nButtons = flags;
  const bool finish = (flags & PSWIZB_FINISH) != 0;
  m_pBack->setEnabled((flags & PSWIZB_BACK) != 0);
  // Finish stands in Next's place.
  m_pNext->setVisible(!finish);
  m_pNext->setEnabled((flags & PSWIZB_NEXT) != 0);
  m_pFinish->setVisible(finish);
  (finish ? m_pFinish : m_pNext)->setDefault(true);
  (finish ? m_pNext : m_pFinish)->setDefault(false);
}

void CProcessWizard::SetActivePage(int templateId) {
  auto* page = static_cast<CWizardPage*>(Page(templateId));
  // An unknown template id leaves the current page in place.
  if (page == nullptr) return;
  // Made current before OnSetActive, so ActivePage() already names this page while its controls
  // are being filled.
  m_pStack->setCurrentWidget(page);
  setWindowTitle(page->Caption());
  page->OnSetActive();
  // The first control of the page takes the focus, as a dialog's first tab stop does.
  for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
    // The focus chain is a ring through the whole window, so widgets of other pages are filtered
    // out, and the loop ends when it comes round to the page itself.
    if (page->isAncestorOf(w) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      // Unchecked radio buttons are passed over so that the focus lands on the group's chosen one,
      // as it does with Tab.
      if (auto* radio = qobject_cast<QRadioButton*>(w); radio && !radio->isChecked()) continue;
      w->setFocus(Qt::TabFocusReason);
      break;
    }
  }
}

bool CProcessWizard::Next() {
  // While Finish is offered there is no next page, whatever the other flags say.
  if (!(m_nButtons & PSWIZB_NEXT) || (m_nButtons & PSWIZB_FINISH)) return false;
  CWizardPage* page = Current();
  // The page stores its values in this call and names its successor; a negative answer means it
  // refused.
  const int to = page->OnWizardNext();
  if (to < 0) return false;
  // Recorded after the page agreed, so the history is the path really taken. On the file format
  // route it holds the function, image type and colours pages by the time the folder page shows,
  // and Back returns to colours.
  WizardValues().history.push_back(page->TemplateId());
  SetActivePage(to);
  return true;
}

bool CProcessWizard::Back() {
  std::vector<int>& history = WizardValues().history;
  if (!(m_nButtons & PSWIZB_BACK) || history.empty()) return false;
  // The page being left stores its fields before the switch, while it is still the current one.
  Current()->OnWizardBack();
  // Copied out, since pop_back ends the life of the element.
  const int to = history.back();
  history.pop_back();
  SetActivePage(to);
  return true;
}

bool CProcessWizard::Finish() {
  // The flag is tested first, so a page that does not offer Finish is never asked, and its folder
  // question or creation cannot run.
  if (!(m_nButtons & PSWIZB_FINISH) || !Current()->OnWizardFinish()) return false;
  done(ID_WIZFINISH);
  return true;
}

// QDialog also calls this for Escape and for closing the window, so those end with the same 0 as
// Cancel.
void CProcessWizard::reject() { done(0); }

// The return value tells whether the user finished; the choices themselves are left in
// WizardValues(), which outlives the sheet.
int RunProcessingWizard(QWidget* parent, const std::string& openPath) {
  CProcessWizard sheet(parent, openPath);
  return sheet.DoModal();
}

// The sheet's meta-object is compiled here, with its code.
#include "moc_ProcessWizard.cpp"
