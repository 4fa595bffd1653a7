// Edit Slide: title, comment and file of one slide.
#include "album/EditSlideDlg.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "platform/Prompt.h"
#include "res/Filters.h"
#include "res/SettingsDialogs.h"
#include "settings/AppSettings.h"

using namespace res;

namespace {

QString Id(int id) { return QString::number(id); }
QString Text(int control) { return QString::fromStdString(DialogText(IDD_EDIT_SLIDE, control)); }

CEditSlideDlg::HelpHook& Hook() {
  static CEditSlideDlg::HelpHook hook;
  return hook;
}

// A comment from another system may break its lines with CR LF; the edit shows plain line breaks.
QString Shown(const std::string& text) { return QString::fromStdString(text).replace("\r\n", "\n"); }

// A field left as it was shown gives back its text byte for byte: a name in another encoding than
// UTF-8, or CR LF line breaks, must not change because the dialog was opened.
std::string Taken(const QString& now, const std::string& original) {
  return now == Shown(original) ? original : now.toStdString();
}

}  // namespace

CEditSlideDlg::CEditSlideDlg(CSlideFields fields, CAppSettings* settings, QWidget* parent)
    : QDialog(parent), m_original(std::move(fields)), m_pSettings(settings) {
  setObjectName(Id(IDD_EDIT_SLIDE));
  setWindowTitle(Text(0));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(1, 1);

  m_pTitle = new QLineEdit(this);
  m_pTitle->setObjectName(Id(IDC_SLIDE_TITLE));
  m_pComment = new QPlainTextEdit(this);
  m_pComment->setObjectName(Id(IDC_SLIDE_COMMENT));
  // Tab leaves the box as in every other field; Enter still breaks the line.
  m_pComment->setTabChangesFocus(true);
  // Five lines to start with; the box takes what a larger dialog gains.
  m_pComment->setMinimumHeight(m_pComment->fontMetrics().lineSpacing() * 5 + 12);
  m_pFilename = new QLineEdit(this);
  m_pFilename->setObjectName(Id(IDC_SLIDE_FILENAME));
  m_pFilename->setMinimumWidth(m_pFilename->fontMetrics().horizontalAdvance('x') * 48);
  auto* browse = new QPushButton(Text(IDC_SLIDE_BROWSE), this);
  browse->setObjectName(Id(IDC_SLIDE_BROWSE));
  browse->setAutoDefault(false);

  const int labels[3] = {IDC_LABEL_SLIDE_TITLE, IDC_LABEL_SLIDE_COMMENT, IDC_LABEL_SLIDE_FILENAME};
  QWidget* edits[3] = {m_pTitle, m_pComment, m_pFilename};
  for (int row = 0; row < 3; ++row) {
    auto* label = new QLabel(Text(labels[row]), this);
    label->setObjectName(Id(labels[row]));
    label->setBuddy(edits[row]);
    if (row == 1) {
      // The comment's label stands at its first line, like the others at theirs.
      label->setContentsMargins(0, 4, 0, 0);
      grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
    } else {
      grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (row == 2) {
      grid->addWidget(m_pFilename, row, 1);
      grid->addWidget(browse, row, 2);
    } else {
      grid->addWidget(edits[row], row, 1, 1, 2);
    }
  }
  layout->addLayout(grid, 1);
  layout->addSpacing(6);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->button(QDialogButtonBox::Ok)->setObjectName(Id(IDC_OK));
  box->button(QDialogButtonBox::Cancel)->setObjectName(Id(IDC_CANCEL));
  QPushButton* help = box->addButton(Text(IDC_HELP), QDialogButtonBox::HelpRole);
  help->setObjectName(Id(IDC_HELP));
  help->setAutoDefault(false);
  layout->addWidget(box);

  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });

  resize(sizeHint().width(), minimumSizeHint().height());

  m_pTitle->setText(Shown(m_original.title));
  m_pComment->setPlainText(Shown(m_original.comment));
  m_pFilename->setText(Shown(m_original.path));
  m_pTitle->setFocus();
}

void CEditSlideDlg::SetHelpHook(HelpHook hook) { Hook() = std::move(hook); }

CSlideFields CEditSlideDlg::Fields() const {
  return CSlideFields{Taken(m_pTitle->text(), m_original.title), Taken(m_pComment->toPlainText(), m_original.comment),
                      Taken(m_pFilename->text(), m_original.path)};
}

void CEditSlideDlg::OnBrowse() {
  FileDialogRequest req;
  req.open = true;
  req.filter = g_strGraphicOpenFilters;
  req.filterIndex = std::max(1, FindFilterIndex(req.filter, kAllGraphicsLabel));
  if (m_pSettings != nullptr) req.initialDir = m_pSettings->m_strOpenPath;
  const FileDialogResult result = GetPrompter()->FileDialog(req);
  if (!result.accepted || result.paths.empty()) return;
  const QString chosen = QString::fromStdString(result.paths.front());
  if (m_pSettings != nullptr) {
    // Kept as File Open keeps it: the folder without a trailing separator.
    QString folder = QFileInfo(chosen).absolutePath();
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    m_pSettings->m_strOpenPath = folder.toStdString();
  }
  m_pFilename->setText(chosen);
  m_bFileChanged = true;
}

void CEditSlideDlg::OnOK() { done(IDOK); }

void CEditSlideDlg::OnHelp() {
  if (Hook()) Hook()(IDD_EDIT_SLIDE);
}

int CEditSlideDlg::DoModal() { return exec() == IDOK ? IDOK : IDCANCEL; }

bool RunEditSlideDialog(CSlideFields* fields, CAppSettings* settings, QWidget* parent, bool* fileChanged) {
  CEditSlideDlg dlg(*fields, settings, parent);
  if (fileChanged != nullptr) *fileChanged = false;
  if (dlg.DoModal() != IDOK) return false;
  *fields = dlg.Fields();
  if (fileChanged != nullptr) *fileChanged = dlg.FileChanged();
  return true;
}
