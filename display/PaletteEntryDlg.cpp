// Edit Palette Entry: one colour as three edits and three sliders, and a sample of it.
#include "display/PaletteEntryDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/DataExchange.h"
#include "platform/Display.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"

using namespace palentrydlg;

namespace {

QString Id(int id) { return QString::number(id); }

int Limit(long long v) { return int(std::clamp<long long>(v, 0, 255)); }

CPaletteEntryDlg::HelpHook& Hook() {
  static CPaletteEntryDlg::HelpHook hook;
  return hook;
}

constexpr QRgb kShadow = qRgb(128, 128, 128);
constexpr QRgb kHighlight = qRgb(255, 255, 255);

}  // namespace

CPaletteEntryDlg::CPaletteEntryDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(Id(IDD_PALETTE_ENTRY));
  auto* layout = new QHBoxLayout(this);
  auto* grid = new QGridLayout;
  const char* labels[3] = {"&Red:", "&Green:", "&Blue:"};
  const int edits[3] = {IDC_RED, IDC_GREEN, IDC_BLUE};
  const int sliders[3] = {IDC_SLIDER_RED, IDC_SLIDER_GREEN, IDC_SLIDER_BLUE};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(labels[i], this);
    m_pEdit[i] = new QLineEdit(this);
    m_pEdit[i]->setObjectName(Id(edits[i]));
    m_pEdit[i]->setFixedWidth(m_pEdit[i]->fontMetrics().horizontalAdvance("0000") + 16);
    label->setBuddy(m_pEdit[i]);
    m_pSlider[i] = new QSlider(Qt::Horizontal, this);
    m_pSlider[i]->setObjectName(Id(sliders[i]));
    m_pSlider[i]->setAccessibleName(QString("Slider%1").arg(i + 1));
    m_pSlider[i]->setMinimumWidth(180);
    m_pSlider[i]->setSingleStep(1);
    m_pSlider[i]->setPageStep(10);
    grid->addWidget(label, i, 0);
    grid->addWidget(m_pEdit[i], i, 1);
    grid->addWidget(m_pSlider[i], i, 2);
    connect(m_pEdit[i], &QLineEdit::textChanged, this, [this, i] {
      if (!m_bShowing) OnChangeEdit(i);
    });
    // The slider has already taken Qt's step when the action arrives; the step is then made ours.
    connect(m_pSlider[i], &QSlider::actionTriggered, this, [this, i](int action) {
      int code = SB_ENDSCROLL;
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
          code = SB_LINELEFT;
          break;
        case QAbstractSlider::SliderSingleStepAdd:
          code = SB_LINERIGHT;
          break;
        case QAbstractSlider::SliderPageStepSub:
          code = SB_PAGELEFT;
          break;
        case QAbstractSlider::SliderPageStepAdd:
          code = SB_PAGERIGHT;
          break;
        case QAbstractSlider::SliderToMinimum:
          code = SB_LEFT;
          break;
        case QAbstractSlider::SliderToMaximum:
          code = SB_RIGHT;
          break;
        case QAbstractSlider::SliderMove:
          code = SB_THUMBTRACK;
          break;
        default:
          break;
      }
      OnHScroll(i, code, m_pSlider[i]->sliderPosition());
    });
    connect(m_pSlider[i], &QSlider::sliderReleased, this,
            [this, i] { OnHScroll(i, SB_THUMBPOSITION, m_pSlider[i]->sliderPosition()); });
  }
  // The placeholder only lends its rectangle to the sample; hidden, it must keep its room.
  m_pSample = new QLabel(this);
  m_pSample->setObjectName(Id(IDC_SAMPLE));
  m_pSample->setMinimumHeight(48);
  QSizePolicy policy = m_pSample->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  m_pSample->setSizePolicy(policy);
  m_pSample->hide();
  grid->addWidget(m_pSample, 3, 0, 1, 3);
  layout->addLayout(grid, 1);

  auto* buttons = new QVBoxLayout;
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName(Id(IDC_OK));
  ok->setDefault(true);
  m_pCancel = new QPushButton("Cancel", this);
  m_pCancel->setObjectName(Id(IDC_CANCEL));
  auto* del = new QPushButton("&Delete", this);
  del->setObjectName(Id(IDC_DELETE));
  auto* help = new QPushButton("&Help", this);
  help->setObjectName(Id(IDC_HELP));
  for (QPushButton* b : {ok, m_pCancel, del, help}) buttons->addWidget(b);
  // Leaving an edit validates, unless the dialog itself is busy with the edits.
  m_leave = std::make_unique<CLeaveCheck>(
      this, m_pCancel, [this](QLineEdit*) { return UpdateData(); }, [this] { return !m_bValidating && !m_bShowing; });
  for (QLineEdit* e : m_pEdit) m_leave->Watch(e);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
}

CPaletteEntryDlg::~CPaletteEntryDlg() = default;

void CPaletteEntryDlg::SetHelpHook(HelpHook hook) { Hook() = std::move(hook); }

void CPaletteEntryDlg::OnInitDialog() {
  for (int i = 0; i < 3; ++i) {
    ShowValue(i, int(*Colour(i)));
    m_pSlider[i]->setRange(0, 255);
    m_pSlider[i]->setValue(Limit(*Colour(i)));
  }
  m_bPaletteDevice = (CDisplay::Instance().GetDeviceCaps(RASTERCAPS) & RC_PALETTE) != 0;
  LOGPALETTE lp{0x300, 1, {SampleEntry()}};
  m_pPalette = std::make_unique<CPalette>();
  m_pPalette->CreatePalette(&lp);
  setWindowTitle(
      QString::fromStdString(Format("%s (%03d)", LoadString(res::IDS_EDIT_PALETTE_ENTRY).c_str(), m_nIndex)));
  m_pEdit[0]->setFocus();
  m_pEdit[0]->selectAll();
}

int CPaletteEntryDlg::Step(int code, int pos, int thumb) {
  long long v = pos;
  switch (code) {
    case SB_LINELEFT:
      v -= 1;
      break;
    case SB_LINERIGHT:
      v += 1;
      break;
    case SB_PAGELEFT:
      v -= 10;
      break;
    case SB_PAGERIGHT:
      v += 10;
      break;
    case SB_LEFT:
      v = 0;
      break;
    case SB_RIGHT:
      v = 255;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      v = thumb;
      break;
    default:
      break;
  }
  return Limit(v);
}

int CPaletteEntryDlg::TextToInt(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    v = std::min<long long>(v * 10 + (text[i].unicode() - '0'), INT_MAX);
  return int(negative ? -v : v);
}

void CPaletteEntryDlg::ShowValue(int edit, int value) {
  m_bShowing = true;
  m_pEdit[edit]->setText(QString::number(value));
  m_bShowing = false;
}

void CPaletteEntryDlg::OnHScroll(int slider, int code, int thumb) {
  const int v = Step(code, m_pSlider[slider]->value(), thumb);
  m_pSlider[slider]->setValue(v);
  *Colour(slider) = UINT(v);
  ShowValue(slider, v);
  UpdateSample();
}

void CPaletteEntryDlg::OnChangeEdit(int edit) {
  // Kept within 0 to 255: the sample shows this value before validation refuses a larger one.
  const int v = Limit(TextToInt(m_pEdit[edit]->text()));
  *Colour(edit) = UINT(v);
  m_pSlider[edit]->setValue(v);
  UpdateData();
  UpdateSample();
}

bool CPaletteEntryDlg::UpdateData() {
  m_bValidating = true;
  bool ok = true;
  for (int i = 0; i < 3 && ok; ++i) {
    int v = 0;
    ok = ValidateIntField(m_pEdit[i], 0, 255, &v);
    if (ok) *Colour(i) = UINT(v);
  }
  m_bValidating = false;
  return ok;
}

void CPaletteEntryDlg::OnOK() {
  if (!UpdateData()) return;
  m_nRed = UINT(m_pSlider[0]->value());
  m_nGreen = UINT(m_pSlider[1]->value());
  m_nBlue = UINT(m_pSlider[2]->value());
  done(IDOK);
}

void CPaletteEntryDlg::OnDelete() { done(IDDELETE); }

void CPaletteEntryDlg::OnHelp() {
  if (Hook()) Hook()(IDD_PALETTE_ENTRY);
}

int CPaletteEntryDlg::DoModal() {
  OnInitDialog();
  const int result = exec();
  return result == IDOK || result == IDDELETE ? result : IDCANCEL;
}

PALETTEENTRY CPaletteEntryDlg::SampleEntry() const {
  return PALETTEENTRY{BYTE(Limit(m_nRed)), BYTE(Limit(m_nGreen)), BYTE(Limit(m_nBlue)), PC_RESERVED};
}

QRect CPaletteEntryDlg::SampleRect() const { return m_pSample->geometry(); }

void CPaletteEntryDlg::UpdateSample() {
  if (m_bPaletteDevice && m_pPalette) {
    const PALETTEENTRY e = SampleEntry();
    m_pPalette->AnimatePalette(0, 1, &e);
  }
  // The emulated palette display has no hardware palette, so an animated slot is painted again too;
  // either way only the inside is refilled, the frame stays.
  update(SampleRect().adjusted(2, 2, -2, -2));
}

void CPaletteEntryDlg::FillSample(QPainter& painter, const QRect& inner) {
  QColor colour(int(Limit(m_nRed)), int(Limit(m_nGreen)), int(Limit(m_nBlue)));
  if (m_bPaletteDevice && m_pPalette) {
    // PALETTEINDEX 0 of the realised preview palette: whatever its system slot shows now.
    CDC dc(&painter);
    CPalette* old = dc.SelectPalette(m_pPalette.get(), FALSE);
    dc.RealizePalette();
    CDisplay& display = CDisplay::Instance();
    const PALETTEENTRY e = display.GetSystemEntry(display.MapIndex(m_pPalette.get(), 0, SampleEntry()));
    colour = QColor(e.peRed, e.peGreen, e.peBlue);
    dc.SelectPalette(old, FALSE);
  }
  painter.fillRect(inner, colour);
}

void CPaletteEntryDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  const QRect r = SampleRect();
  if (r.width() < 5 || r.height() < 5) return;
  QPainter painter(this);
  // A sunken frame one pixel wide: shadow above and left, highlight below and right.
  painter.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), QColor(kShadow));
  painter.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), QColor(kShadow));
  painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(kHighlight));
  painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), QColor(kHighlight));
  FillSample(painter, r.adjusted(2, 2, -2, -2));
}

int RunPaletteEntryDialog(QWidget* parent, PALETTEENTRY* entry, int index) {
  CPaletteEntryDlg dlg(parent);
  dlg.m_nRed = entry->peRed;
  dlg.m_nGreen = entry->peGreen;
  dlg.m_nBlue = entry->peBlue;
  dlg.m_nIndex = index;
  const int result = dlg.DoModal();
  if (result == IDOK) {
    entry->peRed = BYTE(dlg.m_nRed);
    entry->peGreen = BYTE(dlg.m_nGreen);
    entry->peBlue = BYTE(dlg.m_nBlue);
  }
  return result;
}
