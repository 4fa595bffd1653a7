// Qt message boxes and file dialogs, shown by the UI thread whoever asks.
#include "platform/QtPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>

namespace {

bool HaveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QStringList ToQtNameFilters(std::string_view filter) {
  QStringList parts = QString::fromUtf8(filter.data(), qsizetype(filter.size())).split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString text = parts[i].trimmed();
    if (text.isEmpty()) break;
    // Qt reads the patterns from the parentheses at the end of the text, so they go there.
    if (text.endsWith(')')) {
      qsizetype open = text.lastIndexOf('(');
      if (open > 0) text = text.left(open).trimmed();
    }
    QStringList patterns;
    for (QString p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      p = p.trimmed();
      if (p == "*.*") p = "*";
      for (const QString& variant : {p.toLower(), p.toUpper()})
        if (!patterns.contains(variant)) patterns << variant;
    }
    out << text + " (" + patterns.join(' ') + ")";
  }
  return out;
}

int CQtPrompt::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  if (!HaveGui()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return PassiveAnswer(type);
  }
  return RunOnUiThread([&]() -> int {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & MB_ICONMASK) {
      case MB_ICONSTOP: icon = QMessageBox::Critical; break;
      case MB_ICONQUESTION: icon = QMessageBox::Question; break;
      case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
      case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    }
    struct Button {
      QMessageBox::StandardButton qt;
      int id;
    };
    std::vector<Button> buttons;
    switch (type & MB_TYPEMASK) {
      case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
      case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
      case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    QString title = caption.empty() ? QGuiApplication::applicationDisplayName() : Q(caption);
    QMessageBox box(icon, title, Q(text), QMessageBox::NoButton, QApplication::activeWindow());
    QMessageBox::StandardButtons all;
    for (const Button& b : buttons) all |= b.qt;
    box.setStandardButtons(all);
    size_t def = (type & MB_DEFMASK) >> 8;
    if (def < buttons.size()) box.setDefaultButton(buttons[def].qt);
    int result = box.exec();
    for (const Button& b : buttons)
      if (result == b.qt) return b.id;
    return PassiveAnswer(type);
  });
}

FileDialogResult CQtPrompt::FileDialog(const FileDialogRequest& request) {
  if (!HaveGui()) return {};
  return RunOnUiThread([&]() -> FileDialogResult {
    QFileDialog dialog(QApplication::activeWindow(), Q(request.title), Q(request.initialDir));
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (request.open)
      dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles
                                             : request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    else
      dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters = ToQtNameFilters(request.filter);
    if (!filters.isEmpty()) {
      dialog.setNameFilters(filters);
      int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex - 1 : 0;
      dialog.selectNameFilter(filters[index]);
    }
    if (!request.defaultExt.empty()) dialog.setDefaultSuffix(Q(request.defaultExt));
    if (!request.fileName.empty()) dialog.selectFile(Q(request.fileName));
    FileDialogResult result;
    if (dialog.exec() != QDialog::Accepted) return result;
    for (const QString& f : dialog.selectedFiles()) result.paths.push_back(f.toStdString());
    result.accepted = !result.paths.empty();
    result.filterIndex = filters.isEmpty() ? 0 : int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return result;
  });
}

bool CQtPrompt::FolderDialog(const std::string& title, const std::string& initialDir, std::string* folder) {
  if (!HaveGui()) return false;
  QString chosen = RunOnUiThread([&] {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), Q(title), Q(initialDir));
  });
  if (chosen.isEmpty()) return false;
  if (folder) *folder = chosen.toStdString();
  return true;
}

// Beside the Qt prompter, so that whoever links the default links the prompter with it.
CPrompter& DefaultPrompter() {
  static CQtPrompt prompter;
  return prompter;
}
