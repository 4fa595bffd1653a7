/*
 * Builds the instruction dialogs and turns a left press on one of them into a capture. The command
 * id selects the dialog resource and the cursor picture, and the texts are looked up under that
 * resource. A press travels from mousePressEvent to the virtual OnLButtonDown, which runs the
 * capture through CaptureHook while the dialog is still open, and then accepts it.
 * RunCaptureDialog is the entry: it must set the hide flag, and for the fixed size the two texts,
 * before exec, because the press handler reads them.
 */
#include "capture/CaptureDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "capture/Capture.h"
#include "platform/Display.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/CaptureDialogs.h"
#include "res/Cursors.h"
#include "res/ResourceIds.h"

namespace {

// An id without a case of its own gets the rectangle dialog, so a new capture kind needs a case
// here as well as in RunCaptureDialog.
int DialogOf(UINT kind) {
  switch (kind) {
    case res::ID_CAPTURE_WINDOW:
      return res::IDD_CAPTURE_WINDOW;
    case res::ID_CAPTURE_CLIENT_AREA:
      return res::IDD_CAPTURE_CLIENT;
    case res::ID_CAPTURE_FIXED_RECTANGLE:
      return res::IDD_CAPTURE_FIXED;
    default:
      return res::IDD_CAPTURE_RECT;
  }
}

QString Text(int dialog, int control) { return QString::fromStdString(res::CaptureDialogText(dialog, control)); }

}  // namespace

// Hands out a reference to one static function, so an assignment through it changes the capture
// for every dialog from then on.
CCaptureDlg::CaptureFn& CCaptureDlg::CaptureHook() {
  static CaptureFn hook = [](UINT kind, QWidget* caller, BOOL hide, BOOL reverse, SIZE fixed) {
    return Capture(kind, caller, hide, reverse, fixed);
  };
  return hook;
}

std::function<void(int)>& CCaptureDlg::HelpHook() {
  static std::function<void(int)> hook;
  return hook;
}

// Leaves the button row out: derived constructors first append their own controls to m_pLayout and
// then call AddButtons, which keeps the buttons at the bottom.
CCaptureDlg::CCaptureDlg(UINT kind, QWidget* parent)
    : QDialog(parent),
      m_nKind(kind),
      m_nCursor(kind == UINT(res::ID_CAPTURE_WINDOW) || kind == UINT(res::ID_CAPTURE_CLIENT_AREA)
                    ? res::IDC_CAPTURE_HAND
                    : res::IDC_CAPTURE_SELECT),
      m_nDialog(DialogOf(kind)) {
  setWindowTitle(Text(m_nDialog, 0));
  m_pLayout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* group = new QGroupBox(Text(m_nDialog, res::IDC_CAPTURE_GROUP), this);
  group->setObjectName(QString::number(res::IDC_CAPTURE_GROUP));
  auto* steps = new QVBoxLayout(group);
  for (int id : {res::IDC_CAPTURE_STEP1, res::IDC_CAPTURE_STEP2, res::IDC_CAPTURE_STEP3}) {
    const QString t = Text(m_nDialog, id);
    // A dialog resource may have fewer than three steps; an empty text gets no label, so no blank
    // row appears.
    if (t.isEmpty()) continue;
    auto* label = new QLabel(t, group);
    label->setObjectName(QString::number(id));
    label->setWordWrap(true);
    steps->addWidget(label);
  }
  row->addWidget(group, 1);
  // The cursor the capture will show, as the dialog's picture (on initialisation).
  auto* pictureBox = new QVBoxLayout;
  auto* picture = new QLabel(this);
  picture->setObjectName(QString::number(res::IDC_CAPTURE_PICTURE));
  const QCursor cursor = res::LoadCursor(m_nCursor);
  if (!cursor.bitmap().isNull()) {
    QImage img(cursor.bitmap().size(), QImage::Format_ARGB32);
    const QImage ink = cursor.bitmap().toImage(), mask = cursor.mask().toImage();
    // In a QBitmap image set bits are black, so a light mask pixel means transparent. Mask 255
    // gives 0; mask 0 with ink 0 gives opaque black; mask 0 with ink 255 gives opaque white.
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        img.setPixel(x, y, qGray(mask.pixel(x, y)) >= 128 ? 0 : qGray(ink.pixel(x, y)) < 128 ? 0xff000000 : 0xffffffff);
    picture->setPixmap(QPixmap::fromImage(img));
  }
  picture->setAlignment(Qt::AlignCenter);
  auto* caption = new QLabel(Text(m_nDialog, res::IDC_CAPTURE_PICTURE_CAPTION), this);
  caption->setObjectName(QString::number(res::IDC_CAPTURE_PICTURE_CAPTION));
  pictureBox->addWidget(picture);
  pictureBox->addWidget(caption);
  row->addLayout(pictureBox);
  m_pLayout->addLayout(row);
}

void CCaptureDlg::AddButtons() {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("2");
  auto* help = new QPushButton("&Help", this);
  help->setObjectName(QString::number(res::ID_HELP));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The hook is read at the click, so one installed after the dialog was built still works; with
  // none set the button does nothing.
  connect(help, &QPushButton::clicked, this, [this] {
    if (HelpHook()) HelpHook()(m_nDialog);
  });
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  m_pLayout->addLayout(buttons);
}

// Labels and the group box ignore presses, and Qt passes those on to the dialog, so a click on the
// instructions starts the capture too. Buttons and edits keep theirs.
void CCaptureDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    OnLButtonDown();
    return;
  }
  QDialog::mousePressEvent(event);
}

// The capture's result is not looked at: the dialog is accepted even when the user cancelled the
// picking.
void CCaptureDlg::OnLButtonDown() {
  CaptureHook()(m_nKind, this, m_bHide, FALSE, SIZE{0, 0});
  accept();
}

CCaptureWindowDlg::CCaptureWindowDlg(UINT kind, QWidget* parent) : CCaptureDlg(kind, parent) {
  m_pReverse = new QCheckBox(Text(m_nDialog, res::IDC_CAPTURE_REVERSE), this);
  m_pReverse->setObjectName(QString::number(res::IDC_CAPTURE_REVERSE));
  m_pLayout->addWidget(m_pReverse);
  AddButtons();
}

void CCaptureWindowDlg::OnLButtonDown() {
  m_bReverse = m_pReverse->isChecked();
  CaptureHook()(m_nKind, this, m_bHide, m_bReverse, SIZE{0, 0});
  accept();
}

CCaptureFixedDlg::CCaptureFixedDlg(QWidget* parent) : CCaptureDlg(res::ID_CAPTURE_FIXED_RECTANGLE, parent) {
  auto* group = new QGroupBox(Text(m_nDialog, res::IDC_CAPTURE_DIMENSIONS), this);
  group->setObjectName(QString::number(res::IDC_CAPTURE_DIMENSIONS));
  auto* grid = new QGridLayout(group);
  m_pWidth = new QLineEdit(group);
  m_pWidth->setObjectName(QString::number(res::IDC_CAPTURE_WIDTH));
  m_pHeight = new QLineEdit(group);
  m_pHeight->setObjectName(QString::number(res::IDC_CAPTURE_HEIGHT));
  auto* wl = new QLabel(Text(m_nDialog, res::IDC_CAPTURE_WIDTH_LABEL), group);
  auto* hl = new QLabel(Text(m_nDialog, res::IDC_CAPTURE_HEIGHT_LABEL), group);
  wl->setBuddy(m_pWidth);
  hl->setBuddy(m_pHeight);
  grid->addWidget(wl, 0, 0);
  grid->addWidget(m_pWidth, 0, 1);
  grid->addWidget(hl, 1, 0);
  grid->addWidget(m_pHeight, 1, 1);
  m_pLayout->addWidget(group);
  AddButtons();
}

// True copies the edits into the strings, false copies the strings into the edits.
void CCaptureFixedDlg::UpdateData(bool save) {
  if (save) {
    m_strWidth = m_pWidth->text().toStdString();
    m_strHeight = m_pHeight->text().toStdString();
  } else {
    m_pWidth->setText(QString::fromStdString(m_strWidth));
    m_pHeight->setText(QString::fromStdString(m_strHeight));
  }
}

// Keeps the old texts so that a refused size can be put back into the edits. atoi reads leading
// digits: "12ab" counts as 12, an empty edit as 0 and is refused. On a 1920 pixel wide screen 1920
// passes and 1921 does not.
void CCaptureFixedDlg::OnLButtonDown() {
  const std::string oldWidth = m_strWidth, oldHeight = m_strHeight;
  UpdateData(true);
  const int w = std::atoi(m_strWidth.c_str()), h = std::atoi(m_strHeight.c_str());
  const SIZE screen = CDisplay::Instance().GetScreenSize();
  if (w < 1 || w > screen.cx || h < 1 || h > screen.cy) {
    m_strWidth = oldWidth;
    m_strHeight = oldHeight;
    UpdateData(false);
    GetPrompter()->MessageBox(
        FormatString(res::IDS_CAPTURE_SIZE_RANGE, std::to_string(screen.cx), std::to_string(screen.cy)), {}, MB_OK);
    return;
  }
  CaptureHook()(m_nKind, this, m_bHide, FALSE, SIZE{w, h});
  accept();
}

bool RunCaptureDialog(UINT kind, QWidget* parent, bool hide, int* width, int* height) {
  if (kind == UINT(res::ID_CAPTURE_FIXED_RECTANGLE)) {
    CCaptureFixedDlg dlg(parent);
    dlg.m_bHide = hide;
    // A null pointer shows 32 and is not written back. On cancel the caller's numbers stay as they
    // were.
    dlg.m_strWidth = std::to_string(width ? *width : 32);
    dlg.m_strHeight = std::to_string(height ? *height : 32);
    dlg.UpdateData(false);
    if (dlg.exec() != QDialog::Accepted) return false;
    if (width) *width = std::atoi(dlg.m_strWidth.c_str());
    if (height) *height = std::atoi(dlg.m_strHeight.c_str());
    return true;
  }
  if (kind == UINT(res::ID_CAPTURE_RECTANGLE)) {
    CCaptureDlg dlg(kind, parent);
    dlg.m_bHide = hide;
    // Only the plain dialog needs this call; the derived ones add their buttons in the
    // constructor, and a second call would add a second row.
    dlg.AddButtons();
    return dlg.exec() == QDialog::Accepted;
  }
  CCaptureWindowDlg dlg(kind, parent);
  dlg.m_bHide = hide;
  return dlg.exec() == QDialog::Accepted;
}
