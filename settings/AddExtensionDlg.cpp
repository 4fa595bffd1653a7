// One edit, OK and Cancel.
#include "settings/AddExtensionDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/Prompt.h"
#include "res/SettingsDialogs.h"

using namespace res;

CAddExtensionDlg::CAddExtensionDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(IDD_ADD_EXTENSION));
  setWindowTitle(QString::fromStdString(DialogText(IDD_ADD_EXTENSION, 0)));
  auto* layout = new QVBoxLayout(this);
  m_edit = new QLineEdit(this);
  m_edit->setObjectName(QString::number(IDC_EXTENSION));
  m_edit->setMaxLength(256);
  // The stored row separates its fields with '|' and has no escape for it.
  m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[^|]*"), m_edit));
  auto* label = new QLabel(QString::fromStdString(DialogText(IDD_ADD_EXTENSION, IDC_LABEL_EXTENSION)), this);
  label->setBuddy(m_edit);
  layout->addWidget(label);
  layout->addWidget(m_edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDC_OK));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDC_CANCEL));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

int CAddExtensionDlg::DoModal() {
  m_edit->setText(QString::fromStdString(m_strExtension));
  if (exec() != QDialog::Accepted) return IDCANCEL;
  m_strExtension = m_edit->text().toStdString();
  return IDOK;
}
