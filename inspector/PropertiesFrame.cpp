// The property inspector's pages, sheet and frame.
#include "inspector/PropertiesFrame.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QWindow>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <ctime>

#include "platform/Strings.h"
#include "res/ResourceIds.h"

namespace {

QFormLayout* FormOf(QWidget* container) {
  auto* form = qobject_cast<QFormLayout*>(container->layout());
  if (form == nullptr) form = new QFormLayout(container);
  return form;
}

}  // namespace

void DescribeFile(const std::string& path, std::string* size, std::string* modified) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  *size = Format("%ld", long(st.st_size));
  char when[128];
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  std::strftime(when, sizeof when, "%c", &tm);
  *modified = when;
}

CPropInspPage::CPropInspPage(int dialogId, const char* caption) : m_nDialogId(dialogId), m_caption(caption) {
  setObjectName(QString::number(dialogId));
}

void CPropInspPage::AddField(QWidget* container, int controlId, const char* label, std::string* member) {
  auto* value = new QLabel(container);
  value->setObjectName(QString::number(controlId));
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FormOf(container)->addRow(new QLabel(label, container), value);
  m_fields.push_back({controlId, member});
}

void CPropInspPage::UpdateData(bool save) {
  if (save) return;  // nothing on a page can be edited
  for (const Field& f : m_fields)
    if (auto* l = findChild<QLabel*>(QString::number(f.controlId))) l->setText(QString::fromStdString(*f.member));
}

CPropInspGenPropPg::CPropInspGenPropPg() : CPropInspPage(1541, "General") {
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel("No Selection", this);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
}

CPropInspImgPropPg::CPropInspImgPropPg() : CPropInspPage(1542, "General") {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QWidget(this);
  AddField(top, 1028, "File Name:", &m_strFileName);
  AddField(top, 1032, "File Size:", &m_strFileSize);
  AddField(top, 1033, "Last Modified Date:", &m_strModified);
  auto* group = new QGroupBox("Image Attributes", this);
  AddField(group, 1029, "Type:", &m_strType);
  AddField(group, 1031, "Size:", &m_strSize);
  AddField(group, 1030, "Colors:", &m_strColors);
  AddField(group, 1035, "Color Depth:", &m_strColorDepth);
  auto* photo = new QGroupBox(QString::fromStdString(LoadString(res::IDS_PHOTO_GROUP)), this);
  photo->setObjectName("photo");
  const std::pair<int, std::string*> rows[] = {{res::IDS_PHOTO_CAMERA, &m_strCamera},
                                               {res::IDS_PHOTO_LENS, &m_strLens},
                                               {res::IDS_PHOTO_EXPOSURE, &m_strExposure},
                                               {res::IDS_PHOTO_DATE_TAKEN, &m_strDateTaken},
                                               {res::IDS_PHOTO_POSITION, &m_strPosition}};
  // The rows' controls take the string ids of their labels.
  for (const auto& [id, member] : rows) AddField(photo, id, LoadString(id).c_str(), member);
  layout->addWidget(top);
  layout->addWidget(group);
  layout->addWidget(photo);
  layout->addStretch();
  UpdateData(false);
}

void CPropInspImgPropPg::UpdateData(bool save) {
  CPropInspPage::UpdateData(save);
  auto* photo = findChild<QGroupBox*>("photo");
  if (!photo) return;
  auto* form = qobject_cast<QFormLayout*>(photo->layout());
  bool any = false;
  for (const Field& f : m_fields) {
    auto* value = photo->findChild<QLabel*>(QString::number(f.controlId));
    if (!value) continue;
    form->setRowVisible(value, !f.member->empty());
    any = any || !f.member->empty();
  }
  photo->setVisible(any);
}

CPropInspAlbPropPg::CPropInspAlbPropPg() : CPropInspPage(1543, "General") {
  AddField(this, 1035, "File Name:", &m_strFileName);
  AddField(this, 1036, "File Size:", &m_strFileSize);
  AddField(this, 1037, "Last Modified Date:", &m_strModified);
  AddField(this, 1038, "Number of Slides:", &m_strSlides);
}

CPropInspSlidePropPg::CPropInspSlidePropPg() : CPropInspPage(1569, "Slide") {
  AddField(this, 1135, "File Name:", &m_strFileName);
  AddField(this, 1139, "Title:", &m_strTitle);
  auto* comment = new QPlainTextEdit(this);
  comment->setObjectName("1144");
  comment->setReadOnly(true);
  comment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  comment->setMaximumHeight(80);
  FormOf(this)->addRow(new QLabel("Comment:", this), comment);
  AddField(this, 1137, "Modified Date:", &m_strModified);
  AddField(this, 1138, "Thumbnail Date:", &m_strThumbnailDate);
  UpdateData(false);
}

void CPropInspSlidePropPg::UpdateData(bool save) {
  CPropInspPage::UpdateData(save);
  if (auto* comment = findChild<QPlainTextEdit*>("1144")) {
    if (!save) comment->setPlainText(QString::fromStdString(m_strComment));
    // Only a comment with text can be scrolled and selected.
    comment->setEnabled(!comment->toPlainText().isEmpty());
  }
}

CPropInspPalPropPg::CPropInspPalPropPg() : CPropInspPage(1544, "General") {
  AddField(this, 1039, "File Name:", &m_strFileName);
  AddField(this, 1040, "File Size:", &m_strFileSize);
  AddField(this, 1041, "Last Modified Date:", &m_strModified);
  AddField(this, 1034, "Palette Entries:", &m_strEntries);
}

// --- Sheet -------------------------------------------------------------------------------------------------

CPropertyInspectorSheet::CPropertyInspectorSheet(CPropertiesFrame* frame) : QTabWidget(frame), m_pFrame(frame) {
  auto* first = new CPropInspGenPropPg;
  addTab(first, first->Caption());
  setCurrentIndex(0);
}

void CPropertyInspectorSheet::SetPages(CPropInspPage* first, CPropInspPage* second, const std::string& caption,
                                       bool selectFirstNew) {
  const int n = count();
  setUpdatesEnabled(false);
  if (m_pFrame != nullptr) m_pFrame->setWindowTitle(QString::fromStdString(caption));
  for (CPropInspPage* p : {first, second})
    if (p != nullptr) {
      p->UpdateData(false);
      addTab(p, p->Caption());
    }
  if (selectFirstNew) setCurrentIndex(n);
  for (int i = 0; i < n; ++i) {
    QWidget* old = widget(0);
    removeTab(0);
    delete old;
  }
  setUpdatesEnabled(true);
  update();
}

// --- Frame -------------------------------------------------------------------------------------------------

namespace {
CPropertiesFrame* g_current = nullptr;
}

CPropertiesFrame* CPropertiesFrame::Current() { return g_current; }

void CPropertiesFrame::ResetCurrentToNoSelection() {
  if (g_current != nullptr)
    g_current->GetSheet()->SetPages(new CPropInspGenPropPg, LoadString(res::IDS_PROPERTIES), true);
}

CPropertiesFrame::~CPropertiesFrame() {
  if (g_current == this) g_current = nullptr;
}

CPropertiesFrame::CPropertiesFrame(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setWindowTitle(QString::fromStdString(LoadString(res::IDS_PROPERTIES)));
  setFocusPolicy(Qt::StrongFocus);
  m_pSheet = new CPropertyInspectorSheet(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(m_pSheet);
  resize(360, 300);
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &CPropertiesFrame::OnFocusWindowChanged);
  g_current = this;
}

void CPropertiesFrame::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
  if (m_onClosed) m_onClosed();
}

void CPropertiesFrame::changeEvent(QEvent* event) { QWidget::changeEvent(event); }

void CPropertiesFrame::OnFocusWindowChanged(QWindow* now) {
  QWindow* mine = windowHandle();
  if (mine == nullptr) return;
  // A tool window counts as active while its owner is, so the window system's focus decides: hidden
  // when it loses activation (a click into a document), later so the click is not lost.
  if (now == mine) {
    m_bWasActive = true;
  } else if (m_bWasActive) {
    m_bWasActive = false;
    if (isVisible())
      QTimer::singleShot(0, this, [this] {
        if (windowHandle() != nullptr && QGuiApplication::focusWindow() != windowHandle()) hide();
      });
  }
}

void CPropertiesFrame::focusInEvent(QFocusEvent*) { m_pSheet->setFocus(); }
