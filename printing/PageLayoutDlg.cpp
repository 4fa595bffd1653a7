// The Page Setup dialog: templates exchanged as texts, margins as numbers between 0 and 3 inches.
#include "printing/PageLayoutDlg.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/PrintDialogs.h"

namespace {

constexpr float kMinMargin = 0.0f;
constexpr float kMaxMargin = 3.0f;

CPageLayoutDlg::HelpHook& Hook() {
  static CPageLayoutDlg::HelpHook hook;
  return hook;
}

QString Text(int id) { return QString::fromStdString(res::PageSetupDialogText(id)); }

// Surrounding blanks are allowed, anything else after the number is not.
bool ParseFloat(const std::string& text, float* value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(begin, &end);
  if (end == begin || errno == ERANGE || !std::isfinite(parsed)) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  *value = float(parsed);
  return true;
}

std::string FloatText(float value) { return Format("%.*g", 6, double(value)); }

// A sheet of paper with a few lines of text, for the middle of the margins group.
QPixmap PagePicture() {
  QPixmap pixmap(40, 52);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(30, 0), QPoint(39, 9), QPoint(39, 51), QPoint(0, 51)}));
  p.drawPolyline(QPolygon({QPoint(30, 0), QPoint(30, 9), QPoint(39, 9)}));
  p.setPen(Qt::gray);
  for (int y = 14; y < 46; y += 5) p.drawLine(6, y, 33, y);
  return pixmap;
}

}  // namespace

void CPageLayoutDlg::SetHelpHook(HelpHook hook) { Hook() = std::move(hook); }

CPageLayoutDlg::CPageLayoutDlg(QWidget* parent) : QDialog(parent) {
  m_pageSetup.Load();
  m_fMarginTop = float(m_pageSetup.m_rectMargins.top) * 0.01f;
  m_fMarginRight = float(m_pageSetup.m_rectMargins.right) * 0.01f;
  m_fMarginBottom = float(m_pageSetup.m_rectMargins.bottom) * 0.01f;
  m_fMarginLeft = float(m_pageSetup.m_rectMargins.left) * 0.01f;

  setObjectName(QString::number(res::IDD_PAGE_SETUP));
  setWindowTitle(Text(0));

  auto* header = MakeEdit(res::IDC_PAGE_HEADER);
  auto* footer = MakeEdit(res::IDC_PAGE_FOOTER);
  header->setMinimumWidth(fontMetrics().averageCharWidth() * 32);
  footer->setMinimumWidth(fontMetrics().averageCharWidth() * 32);
  auto* headerLabel = new QLabel(Text(res::IDC_LABEL_PAGE_HEADER), this);
  headerLabel->setBuddy(header);
  auto* footerLabel = new QLabel(Text(res::IDC_LABEL_PAGE_FOOTER), this);
  footerLabel->setBuddy(footer);
  auto* texts = new QGridLayout;
  texts->addWidget(headerLabel, 0, 0);
  texts->addWidget(header, 0, 1);
  texts->addWidget(footerLabel, 1, 0);
  texts->addWidget(footer, 1, 1);

  // The margins stand around the page picture on the side they belong to.
  auto* group = new QGroupBox(Text(res::IDC_LABEL_MARGINS), this);
  auto* picture = new QLabel(group);
  picture->setObjectName(QString::number(res::IDI_PAGE_PICTURE));
  picture->setPixmap(PagePicture());
  picture->setAlignment(Qt::AlignCenter);
  auto* margins = new QGridLayout(group);
  margins->addWidget(MakeEdit(res::IDC_MARGIN_TOP), 0, 1, Qt::AlignCenter);
  margins->addWidget(MakeEdit(res::IDC_MARGIN_LEFT), 1, 0, Qt::AlignVCenter);
  margins->addWidget(picture, 1, 1, Qt::AlignCenter);
  margins->addWidget(MakeEdit(res::IDC_MARGIN_RIGHT), 1, 2, Qt::AlignVCenter);
  margins->addWidget(MakeEdit(res::IDC_MARGIN_BOTTOM), 2, 1, Qt::AlignCenter);
  for (int id : {res::IDC_MARGIN_TOP, res::IDC_MARGIN_RIGHT, res::IDC_MARGIN_BOTTOM, res::IDC_MARGIN_LEFT})
    Control(id)->setFixedWidth(fontMetrics().averageCharWidth() * 8);

  auto* ok = new QPushButton(Text(1), this);
  ok->setObjectName(QString::number(1));
  ok->setDefault(true);
  auto* cancel = new QPushButton(Text(2), this);
  cancel->setObjectName(QString::number(2));
  auto* help = new QPushButton(Text(9), this);
  help->setObjectName(QString::number(9));
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  buttons->addStretch();

  auto* left = new QVBoxLayout;
  left->addLayout(texts);
  left->addWidget(group);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, &CPageLayoutDlg::OnHelp);

  UpdateData(false);
}

QLineEdit* CPageLayoutDlg::MakeEdit(int id) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::number(id));
  return edit;
}

QWidget* CPageLayoutDlg::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

int CPageLayoutDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

bool CPageLayoutDlg::ExchangeFloat(int id, float& value, bool saveAndValidate) {
  auto* edit = qobject_cast<QLineEdit*>(Control(id));
  if (!saveAndValidate) {
    edit->setText(QString::fromStdString(FloatText(value)));
    return true;
  }
  float parsed = 0;
  std::string message;
  if (!ParseFloat(edit->text().toStdString(), &parsed))
    message = LoadString(res::IDS_PARSE_REAL);
  else if (parsed < kMinMargin || parsed > kMaxMargin)
    message = FormatString(res::IDS_PARSE_REAL_RANGE, FloatText(kMinMargin), FloatText(kMaxMargin));
  if (!message.empty()) {
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
  }
  value = parsed;
  return true;
}

bool CPageLayoutDlg::UpdateData(bool saveAndValidate) {
  auto* header = qobject_cast<QLineEdit*>(Control(res::IDC_PAGE_HEADER));
  auto* footer = qobject_cast<QLineEdit*>(Control(res::IDC_PAGE_FOOTER));
  if (saveAndValidate) {
    m_pageSetup.m_strHeader = header->text().toStdString();
    m_pageSetup.m_strFooter = footer->text().toStdString();
  } else {
    header->setText(QString::fromStdString(m_pageSetup.m_strHeader));
    footer->setText(QString::fromStdString(m_pageSetup.m_strFooter));
  }
  // Template order: top, right, bottom, left.
  return ExchangeFloat(res::IDC_MARGIN_TOP, m_fMarginTop, saveAndValidate) &&
         ExchangeFloat(res::IDC_MARGIN_RIGHT, m_fMarginRight, saveAndValidate) &&
         ExchangeFloat(res::IDC_MARGIN_BOTTOM, m_fMarginBottom, saveAndValidate) &&
         ExchangeFloat(res::IDC_MARGIN_LEFT, m_fMarginLeft, saveAndValidate);
}

bool CPageLayoutDlg::OnOK() {
  if (!UpdateData(true)) return false;
  // Truncated toward zero, as the stored hundredths always were.
  m_pageSetup.m_rectMargins.top = LONG(m_fMarginTop * 100);
  m_pageSetup.m_rectMargins.right = LONG(m_fMarginRight * 100);
  m_pageSetup.m_rectMargins.bottom = LONG(m_fMarginBottom * 100);
  m_pageSetup.m_rectMargins.left = LONG(m_fMarginLeft * 100);
  m_pageSetup.Save();
  accept();
  return true;
}

void CPageLayoutDlg::OnHelp() {
  if (Hook()) Hook()(res::IDD_PAGE_SETUP);
}
