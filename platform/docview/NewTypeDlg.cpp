// The "New" dialog.
#include "platform/docview/NewTypeDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "platform/docview/Texts.h"

CNewTypeDlg::CNewTypeDlg(const std::vector<std::string>& names, QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this)) {
  setWindowTitle(docview::kNewTypeTitle);
  m_list->setObjectName(QString::number(IDC_LISTBOX));
  for (const std::string& n : names) m_list->addItem(QString::fromStdString(n));
  if (!names.empty()) m_list->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(buttons);
}

int CNewTypeDlg::Choice() const { return result() == QDialog::Accepted ? m_list->currentRow() : -1; }

int CNewTypeDlg::Ask(const std::vector<std::string>& names, QWidget* parent) {
  CNewTypeDlg dlg(names, parent);
  dlg.exec();
  return dlg.Choice();
}
