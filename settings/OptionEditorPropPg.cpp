// The "Editors" page: rows live in the list box's items while the page exists.
#include "settings/OptionEditorPropPg.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"
#include "res/SettingsDialogs.h"
#include "settings/AddExtensionDlg.h"

using namespace res;

namespace {

// A list entry owning its row, so removing the entry deletes the row.
class CEditorItem : public QListWidgetItem {
 public:
  explicit CEditorItem(std::unique_ptr<CEditorEntry> row)
      : QListWidgetItem(QString::fromStdString(row->m_strFileType)), m_row(std::move(row)) {}
  CEditorEntry* Row() const { return m_row.get(); }

 private:
  std::unique_ptr<CEditorEntry> m_row;
};

CEditorEntry* RowOf(QListWidgetItem* item) { return item ? static_cast<CEditorItem*>(item)->Row() : nullptr; }

}  // namespace

COptionEditorPropPg::COptionEditorPropPg(QWidget* parent) : COptionPage(IDD_OPTION_EDITORS, parent) {}

void COptionEditorPropPg::BuildControls() {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  m_types = new QListWidget(this);
  m_types->setObjectName(QString::number(IDC_EDITOR_FILE_TYPES));
  m_types->setSelectionMode(QAbstractItemView::SingleSelection);
  left->addWidget(MakeLabel(IDC_LABEL_FILE_TYPE, m_types, this));
  left->addWidget(m_types);

  auto* right = new QGridLayout;
  m_program = MakeEdit(IDC_EDITOR_PROGRAM, this);
  m_browse = new QPushButton(Text(IDC_EDITOR_BROWSE), this);
  m_browse->setObjectName(QString::number(IDC_EDITOR_BROWSE));
  m_commandLine = MakeEdit(IDC_EDITOR_COMMAND_LINE, this);
  m_maximized = MakeCheck(IDC_EDITOR_MAXIMIZED, this);
  // A row's fields are stored between '|' with no escape for it.
  for (QLineEdit* e : {m_program, m_commandLine})
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[^|]*"), e));
  right->addWidget(MakeLabel(IDC_LABEL_EDITOR, m_program, this), 0, 0, 1, 2);
  right->addWidget(m_program, 1, 0);
  right->addWidget(m_browse, 1, 1);
  right->addWidget(MakeLabel(IDC_LABEL_COMMAND_LINE, m_commandLine, this), 2, 0, 1, 2);
  right->addWidget(m_commandLine, 3, 0, 1, 2);
  right->addWidget(m_maximized, 4, 0, 1, 2);
  right->setRowStretch(5, 1);
  right->setColumnStretch(0, 1);

  auto* add = new QPushButton(Text(IDC_EDITOR_ADD), this);
  add->setObjectName(QString::number(IDC_EDITOR_ADD));
  auto* remove = new QPushButton(Text(IDC_EDITOR_REMOVE), this);
  remove->setObjectName(QString::number(IDC_EDITOR_REMOVE));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch();
  left->addLayout(buttons);

  layout->addLayout(left, 2);
  layout->addLayout(right, 3);

  for (QWidget* w : {static_cast<QWidget*>(m_types), static_cast<QWidget*>(m_program),
                     static_cast<QWidget*>(m_commandLine)})
    w->installEventFilter(this);
  connect(m_types, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
  connect(add, &QPushButton::clicked, this, &COptionEditorPropPg::OnAdd);
  connect(remove, &QPushButton::clicked, this, &COptionEditorPropPg::OnRemove);
  connect(m_browse, &QPushButton::clicked, this, &COptionEditorPropPg::OnBrowse);
  connect(m_maximized, &QCheckBox::clicked, this, &COptionEditorPropPg::OnMaximized);
}

void COptionEditorPropPg::OnInitDialog() {
  COptionPage::OnInitDialog();
  for (const std::string& text : m_list) {
    auto row = std::make_unique<CEditorEntry>();
    if (row->FromText(text)) AddRow(std::move(row));
  }
  if (m_types->count() > 0) m_types->setCurrentRow(0);
  ShowSelected();
  m_browse->setEnabled(false);
}

void COptionEditorPropPg::OnDestroyPage() {
  if (m_types == nullptr) return;
  // The field being edited counts, as its focus leaves it when the sheet closes.
  if (m_program->hasFocus()) CommitProgram();
  if (m_commandLine->hasFocus()) CommitCommandLine();
  m_list.clear();
  for (int i = 0; i < m_types->count(); ++i) m_list.push_back(RowOf(m_types->item(i))->ToText());
  m_types->clear();
}

bool COptionEditorPropPg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == m_program) m_browse->setEnabled(true);
    if (watched == m_types || watched == m_commandLine) m_browse->setEnabled(false);
  } else if (event->type() == QEvent::FocusOut) {
    if (watched == m_program) CommitProgram();
    if (watched == m_commandLine) CommitCommandLine();
  }
  return COptionPage::eventFilter(watched, event);
}

CEditorEntry* COptionEditorPropPg::SelectedRow() const { return RowOf(m_types->currentItem()); }

void COptionEditorPropPg::ShowSelected() {
  const CEditorEntry* row = SelectedRow();
  if (row == nullptr) return;
  m_program->setText(QString::fromStdString(row->m_strProgram));
  m_commandLine->setText(QString::fromStdString(row->m_strCommandLine));
  m_maximized->setChecked(row->m_nMaximized != 0);
}

void COptionEditorPropPg::AddRow(std::unique_ptr<CEditorEntry> row) {
  const QString type = QString::fromStdString(row->m_strFileType);
  int at = m_types->count();
  for (int i = 0; i < m_types->count(); ++i)
    if (QString::compare(m_types->item(i)->text(), type, Qt::CaseInsensitive) > 0) {
      at = i;
      break;
    }
  m_types->insertItem(at, new CEditorItem(std::move(row)));
}

int COptionEditorPropPg::FindPrefix(const QString& text) const {
  for (int i = 0; i < m_types->count(); ++i)
    if (m_types->item(i)->text().startsWith(text, Qt::CaseInsensitive)) return i;
  return -1;
}

void COptionEditorPropPg::CommitProgram() {
  if (CEditorEntry* row = SelectedRow()) row->m_strProgram = m_program->text().toStdString();
}

void COptionEditorPropPg::CommitCommandLine() {
  if (CEditorEntry* row = SelectedRow()) row->m_strCommandLine = m_commandLine->text().toStdString();
}

void COptionEditorPropPg::OnAdd() {
  CAddExtensionDlg dlg(this);
  if (dlg.DoModal() != IDOK) return;
  auto row = std::make_unique<CEditorEntry>();
  row->m_strFileType = dlg.m_strExtension;
  row->m_strCommandLine = "%f";
  row->m_strMaximized = "0";
  AddRow(std::move(row));
  m_types->setCurrentRow(FindPrefix(QString::fromStdString(dlg.m_strExtension)));
  m_commandLine->setText("%f");
  m_program->setFocus(Qt::OtherFocusReason);
  ShowSelected();
}

void COptionEditorPropPg::OnRemove() {
  const int selected = m_types->currentRow();
  if (selected < 0) return;
  delete m_types->takeItem(selected);
  if (m_types->count() > 0) m_types->setCurrentRow(0);
  ShowSelected();
}

void COptionEditorPropPg::OnBrowse() {
  FileDialogRequest request;
  request.open = true;
  request.filter = LoadString(IDS_EDITOR_PROGRAM_FILTERS);
  const FileDialogResult result = GetPrompter()->FileDialog(request);
  if (!result.accepted || result.paths.empty()) return;
  CEditorEntry* row = SelectedRow();
  if (row == nullptr) return;
  const std::string& path = result.paths.front();
  if (path.find('|') != std::string::npos) {
    AfxMessageBox(FormatString(IDS_EDITOR_PATH_BAR, path), MB_ICONEXCLAMATION);
    return;
  }
  m_program->setText(QString::fromStdString(path));
  row->m_strProgram = path;
}

void COptionEditorPropPg::OnMaximized(bool checked) {
  if (CEditorEntry* row = SelectedRow()) {
    row->m_strMaximized = checked ? "1" : "0";
    row->m_nMaximized = row->m_strMaximized != "0";
  }
}
