// The small dialogs.
#include "app/Dialogs.h"

#include <cctype>
#include <ctime>
#include <functional>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include "graphic/DibDoc.h"
#include "platform/Prompt.h"
#include "platform/QtPrompt.h"
#include "platform/Strings.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"

namespace {

// Builds small modal dialogs in code, with numeric control ids kept as object names. The About
// texts come from static functions, while the replace question rebuilds its controls for each
// existing file and returns an answer code. Graphic Save As takes one of two routes, depending on
// whether the installed prompter is the Qt one; both leave the path and the 1-based filter index
// in members, to be read after DoModal returns true. InstallGraphicSaveDialog connects that dialog
// to CDibDoc.
QString Q(const std::string& s) { return QString::fromStdString(s); }

QLabel* Label(const QString& text, int id, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Id 0 marks a label that needs no object name.
  if (id != 0) l->setObjectName(QString::number(id));
  return l;
}

}  // namespace

// --- About ---------------------------------------------------------------------------------------------------

std::string CAboutDlg::MemoryText() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 for a value it cannot tell, so both must be positive, else 0 is shown. The
  // product is taken in 64 bits: 4194304 pages of 4096 bytes give 16777216 KB.
  const unsigned long kb = pages > 0 && pageSize > 0 ? (unsigned long)(uint64_t(pages) * uint64_t(pageSize) / 1024) : 0;
  return Format(LoadString(res::IDS_ABOUT_MEMORY).c_str(), kb);
}

std::string CAboutDlg::FreeSpaceText(const std::string& folder) {
  const QStorageInfo info(Q(folder));
  if (!info.isValid() || !info.isReady() || info.bytesAvailable() < 0) return LoadString(res::IDS_ABOUT_UNAVAILABLE);
  // There are no drive letters here: the file system is named by where it is mounted.
  std::string text = LoadString(res::IDS_ABOUT_DISK_FREE);
  // A mount point such as "/home" is a string, so the character placeholder and its colon become
  // "%s". The arguments below go in as size, then path, so the resource text must keep its
  // placeholders in that order.
  if (size_t at = text.find("%c:"); at != std::string::npos) text.replace(at, 3, "%s");
  const unsigned long kb = (unsigned long)(uint64_t(info.bytesAvailable()) / 1024);
  return Format(text.c_str(), kb, info.rootPath().toStdString().c_str());
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("100");
  setWindowTitle("About Tessaran");
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(32, 32));
  auto* name = Label(Q(LoadString(res::IDS_APP_TITLE)), 1166, this);
  QFont bold("Arial");
  bold.setWeight(QFont::Bold);
  bold.setPixelSize(24);
  name->setFont(bold);
  auto* grid = new QGridLayout;
  grid->addWidget(icon, 0, 0, 2, 1);
  grid->addWidget(name, 0, 1, 1, 2);
  grid->addWidget(new QLabel("Version 1.0.13", this), 1, 1, 1, 2);
  grid->addWidget(new QLabel("System Memory:", this), 2, 1);
  grid->addWidget(Label(Q(MemoryText()), 1163, this), 2, 2);
  grid->addWidget(new QLabel("Disk Space:", this), 3, 1);
  grid->addWidget(Label(Q(FreeSpaceText(QDir::currentPath().toStdString())), 1164, this), 3, 2);
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(ok);
}

// --- Confirm File Replace --------------------------------------------------------------------------------------

CConfirmReplaceDlg::CConfirmReplaceDlg() {
  setObjectName("1564");
  setWindowTitle("Confirm File Replace");
}

int CConfirmReplaceDlg::Ask(const std::string& path) {
  m_strPath = path;
  struct stat st {};
  // Only the path has been updated at this point; after this early Yes, SizeText and DateText
  // still hold what an earlier question left.
  if (::stat(path.c_str(), &st) != 0) return Yes;
  m_strSize = Format("%ld %s", long(st.st_size), LoadString(res::IDS_BYTES).c_str());
  char when[128] = {};
  std::tm tmBuf {};
  localtime_r(&st.st_mtime, &tmBuf);
  std::strftime(when, sizeof when, "%c", &tmBuf);
  m_strDate = FormatString(res::IDS_MODIFIED_ON, when);

  // The controls, built on each question.
  for (QObject* child : children())
    if (child->isWidgetType()) delete child;
  // A widget accepts a new layout only while it has none, so the previous question's layout has to
  // go before the QVBoxLayout below is created on this dialog.
  delete layout();
  const std::string name = QFileInfo(Q(path)).fileName().toStdString() + ".";
  auto* top = new QGridLayout;
  auto* warn = new QLabel(this);
  warn->setObjectName("184");
  warn->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  top->addWidget(warn, 0, 0);
  top->addWidget(Label(Q(FormatString(res::IDS_FILE_EXISTS, name)), 1127, this), 0, 1);
  auto* file = new QLabel(this);
  file->setObjectName("185");
  file->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
  top->addWidget(new QLabel("Would you like to replace the existing file?", this), 1, 1);
  top->addWidget(file, 2, 0, 2, 1);
  top->addWidget(Label(Q(m_strSize), 1128, this), 2, 1);
  top->addWidget(Label(Q(m_strDate), 1130, this), 3, 1);
  auto* buttons = new QHBoxLayout;
  struct B {
    const char* text;
    int id;
    int answer;
  };
  for (const B& b : {B{"&Yes", IDOK, Yes}, B{"Yes to &All", 1125, YesToAll}, B{"&No", 1126, No},
                     B{"Cancel", IDCANCEL, Cancel}}) {
    auto* button = new QPushButton(b.text, this);
    button->setObjectName(QString::number(b.id));
    if (b.id == IDOK) button->setDefault(true);
    // Copied out of the row so that the lambda owns the value; the row itself is gone by the time
    // a button is clicked.
    const int answer = b.answer;
    connect(button, &QPushButton::clicked, this, [this, answer] { Answer(answer); });
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);

  m_nAnswer = Cancel;  // Escape and closing the window answer Cancel
  exec();
  return m_nAnswer;
}

// No closes through accept() just as Yes does, so the result of exec() cannot tell the answers
// apart. Ask reads m_nAnswer instead, which is why it is set before closing.
void CConfirmReplaceDlg::Answer(int answer) {
  m_nAnswer = answer;
  if (answer == Cancel)
    reject();
  else
    accept();
}

// --- Directory Browser -----------------------------------------------------------------------------------------

std::string CDirectoryBrowser::WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Cancel leaves m_strFolder as it was, so GetFolder tells the user's choice only after a true
// result.
bool CDirectoryBrowser::DoModal() {
  std::string folder;
  if (!GetPrompter()->FolderDialog("Directory Browser", m_strInitialDir, &folder)) return false;
  m_strFolder = WithoutTrailingSeparator(folder);
  return true;
}

// --- Graphic Save As -----------------------------------------------------------------------------------------

CGraphicSaveDialog::CGraphicSaveDialog(std::string proposedName, std::string filter, int filterIndex)
    : m_strProposed(std::move(proposedName)), m_strFilter(std::move(filter)), m_nFilterIndex(filterIndex) {
  // Recorded once from the proposal: if the user later deletes the extension in the name box, a
  // change of type still adds one.
  m_bProposalHadExtension = !QFileInfo(Q(m_strProposed)).suffix().isEmpty();
}

std::string CGraphicSaveDialog::ExtensionOfType(const std::string& typeText) { return res::ExtensionOfType(typeText); }

std::string CGraphicSaveDialog::NameForType(const std::string& boxText, const std::string& typeText,
                                            bool proposalHadExtension) {
  const QFileInfo info(Q(boxText));
  const std::string ext = ExtensionOfType(typeText);
  // With "*.webp - WebP", "Scan.V2.TIF" becomes "scan.v2.webp", since only the part after the last
  // dot is replaced. A bare "Scan" becomes "scan.webp" if the proposal had an extension and
  // otherwise stays "Scan", capital included.
  if (ext.empty() || (info.suffix().isEmpty() && !proposalHadExtension)) return boxText;
  return info.completeBaseName().toLower().toStdString() + "." + ext;
}

namespace {

// OK takes the name with the chosen type's extension, so that the replace question is about the file
// that will be written.
class CTypedFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  // Gives the label for a 1-based filter index. While it is unset, accept() leaves the selected
  // name alone.
  std::function<std::string(int)> m_typeText;

  void accept() override {
    const QStringList sel = selectedFiles();
    // A folder is passed on unchanged, because the base class answers it by entering the folder,
    // not by finishing the dialog.
    if (m_typeText && !sel.isEmpty() && !QFileInfo(sel.front()).isDir()) {
      // A filter that is not in the list gives -1 + 1 = 0, for which DoModal's lookup returns an
      // empty label.
      const int index = int(nameFilters().indexOf(selectedNameFilter())) + 1;
      const QString written = Q(res::NameForSaveAsType(sel.front().toStdString(), m_typeText(index)));
      if (written != sel.front()) selectFile(written);
    }
    QFileDialog::accept();
  }
};

}  // namespace

bool CGraphicSaveDialog::DoModal() {
  const std::vector<res::FilterPair> types = res::SplitFilterText(m_strFilter);
  // Refers to `types` without copying it; that holds because the dialog that receives this lambda
  // is declared later and so is destroyed first.
  auto typeText = [&types](int index) { return index >= 1 && index <= int(types.size()) ? types[size_t(index - 1)].label : std::string(); };
  if (dynamic_cast<CQtPrompt*>(GetPrompter()) == nullptr) {
    // A prompter of its own (a script) answers the plain question; the name rule is applied to its answer.
    FileDialogRequest req;
    req.open = false;
    req.fileName = m_strProposed;
    req.filter = m_strFilter;
    req.filterIndex = m_nFilterIndex;
    FileDialogResult r = GetPrompter()->FileDialog(req);
    if (!r.accepted || r.paths.empty()) return false;
    // The answer is the name as typed; choosing another type than the one shown first renames it.
    const bool typeChanged = r.filterIndex != m_nFilterIndex;
    // Must come after the comparison above, which needs the index of the type shown first.
    m_nFilterIndex = r.filterIndex;
    const QFileInfo chosen(Q(r.paths.front()));
    if (!typeChanged) {
      m_strPath = r.paths.front();
      return true;
    }
    // NameForType drops any folder, so it gets the bare file name, and the folder of the answer is
    // put back in the next step.
    const std::string name = NameForType(chosen.fileName().toStdString(), typeText(m_nFilterIndex), m_bProposalHadExtension);
    m_strPath = (chosen.absolutePath() + "/" + Q(name)).toStdString();
    return true;
  }
  CTypedFileDialog dlg(QApplication::activeWindow(), QString(), QFileInfo(Q(m_strProposed)).absolutePath());
  dlg.m_typeText = typeText;
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  // With Qt's own dialog, OK runs through the accept() override above, and selectFile can rewrite
  // the name box while the dialog is open.
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  // This list must have the same order as `types`: a position found here, plus one, is used to
  // look up the label there.
  const QStringList filters = ToQtNameFilters(m_strFilter);
  dlg.setNameFilters(filters);
  // An index outside the list is ignored, and the dialog stays on the filter it starts with.
  if (m_nFilterIndex >= 1 && m_nFilterIndex <= filters.size()) dlg.selectNameFilter(filters[m_nFilterIndex - 1]);
  dlg.selectFile(QFileInfo(Q(m_strProposed)).fileName());
  QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&](const QString& filter) {
    const int index = int(filters.indexOf(filter)) + 1;
    // The name box as typed: the selection's name, or the proposal's.
    const QStringList sel = dlg.selectedFiles();
    const std::string box = sel.isEmpty() ? m_strProposed : QFileInfo(sel.front()).fileName().toStdString();
    // The bare name makes the dialog stay in the folder the user has moved to.
    dlg.selectFile(Q(NameForType(box, typeText(index), m_bProposalHadExtension)));
  });
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  // Read back from the dialog, since the user may have changed the type several times before OK.
  m_nFilterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
  m_strPath = dlg.selectedFiles().front().toStdString();
  return true;
}

// Puts its handler into CDibDoc's dialog hooks in place of the one set before. *filterIndex goes
// in as the type shown first and comes back as the type chosen; after Cancel neither it nor *path
// is written.
void InstallGraphicSaveDialog() {
  CDibDoc::Dialogs().saveAs = [](const std::string& proposed, int* filterIndex, std::string* path) {
    CGraphicSaveDialog dlg(proposed, res::g_strGraphicSaveAsFilters, *filterIndex);
    if (!dlg.DoModal()) return false;
    *filterIndex = dlg.GetFilterIndex();
    *path = dlg.GetPathName();
    return true;
  };
}
