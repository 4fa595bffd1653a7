// Change Format, Resize Image and Create Identity Palette.
#include "graphic/ConvertDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <span>
#include <string>

#include "graphic/DibDoc.h"
#include "image/ProcessCommand.h"
#include "image/VorDIBXIO.h"
#include "imaging/Limits.h"
#include "platform/Display.h"
#include "platform/DataExchange.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"

using namespace graphicdlg;

namespace {


QString Id(int id) { return QString::number(id); }

// OK, Cancel and a help button, with their ids.
QDialogButtonBox* Buttons(QDialog* dlg, int helpId) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
  box->button(QDialogButtonBox::Ok)->setObjectName(Id(IDC_OK));
  box->button(QDialogButtonBox::Cancel)->setObjectName(Id(IDC_CANCEL));
  QPushButton* help = box->addButton(QObject::tr("&Help"), QDialogButtonBox::HelpRole);
  help->setObjectName(Id(helpId));
  return box;
}

struct ListItem {
  const char* text;
  int op;
};

}  // namespace

// --- Change Format ---------------------------------------------------------------------------------

CChangeFormatDlg::CChangeFormatDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(Id(IDD_CHANGE_FORMAT));
  setWindowTitle("Change Format");
  auto* layout = new QVBoxLayout(this);
  m_pText = new QLabel(this);
  m_pText->setObjectName(Id(IDC_EXPLANATION));
  m_pText->setWordWrap(true);
  layout->addWidget(m_pText);
  auto* group = new QGroupBox("Number of Colors", this);
  auto* radios = new QVBoxLayout(group);
  const char* labels[4] = {"&Monochrome ( 1-bit)", "&16 Colors (4-bit)", "&256 Colors (8-bit)", "&True Color (24-bit)"};
  const int ids[4] = {IDC_MONO, IDC_16, IDC_256, IDC_TRUE};
  for (int i = 0; i < 4; ++i) {
    m_pRadio[i] = new QRadioButton(labels[i], group);
    m_pRadio[i]->setObjectName(Id(ids[i]));
    m_pRadio[i]->setEnabled(false);
    radios->addWidget(m_pRadio[i]);
    connect(m_pRadio[i], &QRadioButton::clicked, this, [this, i] { OnRadio(i); });
  }
  layout->addWidget(group);
  auto* label = new QLabel("&Dither/Quantization:", this);
  m_pList = new QComboBox(this);
  m_pList->setObjectName(Id(IDC_DITHER));
  m_pList->setEnabled(false);
  label->setBuddy(m_pList);
  layout->addWidget(label);
  layout->addWidget(m_pList);
  connect(m_pList, &QComboBox::currentIndexChanged, this, [this](int item) { OnListSelect(item); });
  auto* box = Buttons(this, IDC_HELP_1038);
  connect(box, &QDialogButtonBox::accepted, this, [this] { done(ResultOfOk() == 1 ? Accepted : Rejected); });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
}

void CChangeFormatDlg::OnInitDialog() {
  std::string text = LoadString(res::IDS_COLOR_CHANGE_NEEDED);
  if (m_bResize) text += "  " + LoadString(res::IDS_RESIZE_AUTOMATIC);
  m_pText->setText(QString::fromStdString(text));
  const int bits[4] = {0x1, 0x10, 0x100, 0x1000};
  for (int i = 0; i < 4; ++i) {
    const bool on = (m_nMask & bits[i]) != 0;
    m_pRadio[i]->setEnabled(on);
    if (on) m_nColors = i;  // the deepest allowed depth is preselected
  }
  if (m_nMask != 0) {
    m_pList->setEnabled(true);
    FillList();
  }
  if (m_nColors >= 0) m_pRadio[m_nColors]->setChecked(true);
}

void CChangeFormatDlg::FillList() {
  static const ListItem mono[] = {{"Pattern", kOpMonoPattern}, {"Halftone", kOpMonoHalftone}, {"Diffusion", kOpMonoDiffusion}};
  static const ListItem c16[] = {{"Pattern", kOp16Pattern}, {"Diffusion", kOp16Diffusion}, {"Octree VGA", kOp16OctreeVga},
                                 {"Octree", kOp16Octree}};
  static const ListItem c16p[] = {{"16 Color Promotion", kOp16ColorPromotion}};
  static const ListItem c256[] = {{"Gray Scale", kOp256GrayScale}, {"Popularity", kOp256Popularity},
                                  {"Median Cut", kOp256MedianCut}, {"Octree", kOp256Octree}};
  static const ListItem c256p[] = {{"256 Color Promotion", kOp256ColorPromotion}};
  static const ListItem trueColor[] = {{"True Color Promotion", kOpTrueColorPromotion}};
  const int bits = m_pImage ? m_pImage->BitCount() : 24;
  std::span<const ListItem> items;
  switch (m_nColors) {
    case 0: items = mono; break;
    case 1:
      if (bits < 4) {
        items = c16p;
        m_nOperation[1] = kOp16ColorPromotion;
      } else {
        items = c16;
      }
      break;
    case 2:
      if (bits < 8) {
        items = c256p;
        m_nOperation[2] = kOp256ColorPromotion;
      } else {
        items = c256;
      }
      break;
    case 3: items = trueColor; break;
    default: break;
  }
  m_bFilling = true;
  m_pList->clear();
  int select = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    m_pList->addItem(items[i].text, items[i].op);
    if (items[i].op == m_nOperation[m_nColors]) select = int(i);
  }
  if (!items.empty()) m_pList->setCurrentIndex(select);
  m_bFilling = false;
  if (!items.empty()) m_nOperation[m_nColors] = m_pList->itemData(select).toInt();
}

void CChangeFormatDlg::OnRadio(int index) {
  m_nColors = index;
  FillList();
}

void CChangeFormatDlg::OnListSelect(int item) {
  if (m_bFilling || item < 0 || m_nColors < 0) return;
  m_nOperation[m_nColors] = m_pList->itemData(item).toInt();
}

int CChangeFormatDlg::DoModal() {
  OnInitDialog();
  if (exec() != Accepted || m_nColors < 0) return IDCANCEL;
  return IDOK;
}

// --- Resize Image ----------------------------------------------------------------------------------

CResizeDlg::CResizeDlg(int width, int height, QWidget* parent)
    : QDialog(parent), m_nHeight(height), m_nWidth(width), m_nStartWidth(width), m_nStartHeight(height) {
  setObjectName(Id(IDD_RESIZE));
  setWindowTitle("Resize Image");
  auto* layout = new QVBoxLayout(this);
  auto* dims = new QGroupBox("Dimensions", this);
  auto* form = new QFormLayout(dims);
  m_pWidth = new QLineEdit(dims);
  m_pWidth->setObjectName(Id(IDC_WIDTH));
  m_pHeight = new QLineEdit(dims);
  m_pHeight->setObjectName(Id(IDC_HEIGHT));
  form->addRow("&Width:", m_pWidth);
  form->addRow("Heigh&t:", m_pHeight);
  layout->addWidget(dims);
  auto* scale = new QGroupBox("Scale", this);
  auto* scaleForm = new QFormLayout(scale);
  m_pScale = new QLineEdit(scale);
  m_pScale->setObjectName(Id(IDC_SCALE));
  scaleForm->addRow("&Scale %:", m_pScale);
  layout->addWidget(scale);
  m_pKeepAspect = new QCheckBox("Maintain &Aspect Ratio", this);
  m_pKeepAspect->setObjectName(Id(IDC_KEEP_ASPECT));
  layout->addWidget(m_pKeepAspect);
  auto* box = Buttons(this, ID_HELP_57670);
  m_pRestore = box->addButton("&Restore", QDialogButtonBox::ActionRole);
  m_pRestore->setObjectName(Id(IDC_RESTORE));
  m_pCancel = box->button(QDialogButtonBox::Cancel);
  connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_pRestore, &QPushButton::clicked, this, [this] { OnRestore(); });
  layout->addWidget(box);

  m_pWidth->setText(QString::number(m_nWidth));
  m_pHeight->setText(QString::number(m_nHeight));
  m_pScale->setText(QString::number(m_nScale));
  m_pKeepAspect->setChecked(m_bKeepAspect);
  connect(m_pScale, &QLineEdit::textEdited, this, [this] { OnChangeScale(); });
  connect(m_pWidth, &QLineEdit::textEdited, this, [this] { OnChangeWidth(); });
  connect(m_pHeight, &QLineEdit::textEdited, this, [this] { OnChangeHeight(); });
  // Leaving a field checks that field and runs its recomputation again; leaving it for Cancel or
  // Restore checks nothing. Typing never prompts: any whole number computes the others, the range
  // is checked when the field is left and on OK.
  m_leave = std::make_unique<CLeaveCheck>(
      this, m_pCancel, [this](QLineEdit* e) { return OnLeave(e); },
      [this] { return !m_bShowing && QApplication::focusWidget() != m_pRestore; });
  for (QLineEdit* e : {m_pWidth, m_pHeight, m_pScale}) m_leave->Watch(e);
}

namespace {

constexpr int kMaxScale = 32766;

// A computed size is shown as it is, also beyond the range, so that the check refuses it instead of a
// silently distorted size.
int Computed(long long value) { return int(std::clamp(value, 1LL, (long long)INT_MAX)); }

}  // namespace

bool CResizeDlg::UpdateData() {
  m_bKeepAspect = m_pKeepAspect->isChecked();
  struct Field { QLineEdit* edit; int* value; int low, high; };
  const Field fields[] = {{m_pHeight, &m_nHeight, 1, kMaxResizeSide},
                          {m_pWidth, &m_nWidth, 1, kMaxResizeSide},
                          {m_pScale, &m_nScale, 1, kMaxScale}};
  for (const Field& f : fields) {
    if (!ValidateIntField(f.edit, f.low, f.high, f.value)) return false;
  }
  return true;
}

bool CResizeDlg::OnLeave(QLineEdit* edit) {
  int value = 0;
  if (!ValidateIntField(edit, 1, edit == m_pScale ? kMaxScale : kMaxResizeSide, &value)) return false;
  if (edit == m_pScale)
    OnChangeScale();
  else if (edit == m_pWidth)
    OnChangeWidth();
  else
    OnChangeHeight();
  return true;
}

void CResizeDlg::Show(QLineEdit* edit, int value) {
  if (edit->text() == QString::number(value)) return;
  m_bShowing = true;
  edit->setText(QString::number(value));
  m_bShowing = false;
}

// The scale always applies to the picture's own size, whatever the size fields hold.
void CResizeDlg::OnChangeScale() {
  if (m_bShowing || !PeekIntField(m_pScale, 1, INT_MAX, &m_nScale)) return;
  Show(m_pWidth, Computed((long long)m_nScale * m_nStartWidth / 100));
  Show(m_pHeight, Computed((long long)m_nScale * m_nStartHeight / 100));
}

void CResizeDlg::OnChangeWidth() {
  m_bKeepAspect = m_pKeepAspect->isChecked();
  if (m_bShowing || !PeekIntField(m_pWidth, 1, INT_MAX, &m_nWidth) || !m_bKeepAspect || m_nStartWidth <= 0) return;
  Show(m_pHeight, Computed((long long)m_nStartHeight * m_nWidth / m_nStartWidth));
}

void CResizeDlg::OnChangeHeight() {
  m_bKeepAspect = m_pKeepAspect->isChecked();
  if (m_bShowing || !PeekIntField(m_pHeight, 1, INT_MAX, &m_nHeight) || !m_bKeepAspect || m_nStartHeight <= 0) return;
  Show(m_pWidth, Computed((long long)m_nStartWidth * m_nHeight / m_nStartHeight));
}

void CResizeDlg::OnRestore() {
  Show(m_pWidth, m_nStartWidth);
  Show(m_pHeight, m_nStartHeight);
  Show(m_pScale, 100);
}

// A size the library cannot hold is said here, with the limit, rather than as "Out of memory." later.
void CResizeDlg::OnOK() {
  if (!UpdateData()) return;
  if (int64_t(m_nWidth) * m_nHeight > imaging::PixelLimit()) {
    AfxMessageBox(FormatString(res::IDS_SIZE_OVER_LIMIT, std::to_string(m_nWidth) + "x" + std::to_string(m_nHeight),
                               std::to_string(imaging::PixelLimit())),
                  MB_ICONEXCLAMATION);
    m_pWidth->setFocus();
    m_pWidth->selectAll();
    return;
  }
  accept();
}

int CResizeDlg::DoModal() { return exec() == Accepted ? IDOK : IDCANCEL; }

// --- Create Identity Palette -----------------------------------------------------------------------

CIdentityPaletteDlg::CIdentityPaletteDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(Id(IDD_IDENTITY));
  setWindowTitle("Create Identity Palette");
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox("Style", this);
  auto* radios = new QVBoxLayout(group);
  m_pTableLookup = new QRadioButton("&Table Lookup", group);
  m_pTableLookup->setObjectName(Id(IDC_TABLE_LOOKUP));
  m_pPaletteManager = new QRadioButton("&Palette Manager", group);
  m_pPaletteManager->setObjectName(Id(IDC_PALETTE_MANAGER));
  radios->addWidget(m_pTableLookup);
  radios->addWidget(m_pPaletteManager);
  layout->addWidget(group);
  auto* box = Buttons(this, ID_HELP_57670);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
}

void CIdentityPaletteDlg::OnInitDialog() {
  m_bPaletteDevice = (CDisplay::Instance().GetDeviceCaps(RASTERCAPS) & RC_PALETTE) != 0;
  m_pPaletteManager->setEnabled(m_bPaletteDevice);
  (m_bPaletteDevice ? m_pPaletteManager : m_pTableLookup)->setChecked(true);
}

int CIdentityPaletteDlg::DoModal() {
  OnInitDialog();
  if (exec() != Accepted) return IDCANCEL;
  m_nStyle = m_pPaletteManager->isChecked() ? 1 : 0;
  return IDOK;
}

// --- The document's questions ----------------------------------------------------------------------

void InstallGraphicDialogs() {
  CDibDocDialogs& d = CDibDoc::Dialogs();
  d.changeFormat = [](uint32_t mask, VorDIBXIO* image, BOOL resize) {
    CChangeFormatDlg dlg(QApplication::activeWindow());
    dlg.m_nMask = int(mask);
    dlg.m_pImage = image;
    dlg.m_bResize = resize;
    return dlg.DoModal() == IDOK ? dlg.GetOperation() : -1;
  };
  d.resize = [](int* cx, int* cy) {
    CResizeDlg dlg(*cx, *cy, QApplication::activeWindow());
    if (dlg.DoModal() != IDOK) return false;
    *cx = dlg.m_nWidth;
    *cy = dlg.m_nHeight;
    return true;
  };
  d.identityPalette = [] {
    CIdentityPaletteDlg dlg(QApplication::activeWindow());
    return dlg.DoModal() == IDOK ? dlg.m_nStyle : -1;
  };
}
