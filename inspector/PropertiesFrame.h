// The property inspector: a floating "Properties" window holding a sheet of read-only pages that the
// documents fill and hand over; it hides when it loses activation.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QTabWidget>
#include <QWidget>

class QWindow;

// A page: a tab caption and text members shown in static controls found by control id.
class CPropInspPage : public QWidget {
  Q_OBJECT

 public:
  CPropInspPage(int dialogId, const char* caption);
  int DialogId() const { return m_nDialogId; }
  const QString& Caption() const { return m_caption; }
  // Members to controls (save false) or back (true; the controls are read-only, so nothing changes).
  virtual void UpdateData(bool save = false);

 protected:
  // A "label: value" row; the value control carries the control id.
  void AddField(QWidget* container, int controlId, const char* label, std::string* member);
  struct Field {
    int controlId;
    std::string* member;
  };
  std::vector<Field> m_fields;

 private:
  int m_nDialogId;
  QString m_caption;
};

// A document file's size ("%ld") and modification time ("%c") for a page; both stay empty when the path
// is empty or the file cannot be read.
void DescribeFile(const std::string& path, std::string* size, std::string* modified);

class CPropInspGenPropPg : public CPropInspPage {
  Q_OBJECT
 public:
  CPropInspGenPropPg();
};

class CPropInspImgPropPg : public CPropInspPage {
  Q_OBJECT
 public:
  CPropInspImgPropPg();
  // Rows of the photograph group without a value are hidden, and the group with them all.
  void UpdateData(bool save = false) override;
  std::string m_strFileName, m_strFileSize, m_strSize, m_strType, m_strModified, m_strColors, m_strColorDepth;
  std::string m_strCamera, m_strLens, m_strExposure, m_strDateTaken, m_strPosition;
};

class CPropInspAlbPropPg : public CPropInspPage {
  Q_OBJECT
 public:
  CPropInspAlbPropPg();
  std::string m_strFileName, m_strFileSize, m_strModified, m_strSlides;
};

class CPropInspSlidePropPg : public CPropInspPage {
  Q_OBJECT
 public:
  CPropInspSlidePropPg();
  void UpdateData(bool save = false) override;
  std::string m_strFileName, m_strTitle, m_strComment, m_strModified, m_strThumbnailDate;
};

class CPropInspPalPropPg : public CPropInspPage {
  Q_OBJECT
 public:
  CPropInspPalPropPg();
  std::string m_strFileName, m_strFileSize, m_strModified, m_strEntries;
};

class CPropertiesFrame;

// The sheet owns its pages: a page handed over is deleted when it is removed or with the sheet.
class CPropertyInspectorSheet : public QTabWidget {
  Q_OBJECT

 public:
  explicit CPropertyInspectorSheet(CPropertiesFrame* frame);

  // Replaces all pages by one or two new ones and sets the frame's title to the caption.
  void SetPages(CPropInspPage* first, CPropInspPage* second, const std::string& caption, bool selectFirstNew);
  void SetPages(CPropInspPage* first, const std::string& caption, bool selectFirstNew) {
    SetPages(first, nullptr, caption, selectFirstNew);
  }
  CPropInspPage* GetPage(int index) const { return qobject_cast<CPropInspPage*>(widget(index)); }
  int GetPageCount() const { return count(); }

 private:
  CPropertiesFrame* m_pFrame;
};

// The floating window. Closing hides it; losing activation hides it too.
class CPropertiesFrame : public QWidget {
  Q_OBJECT

 public:
  explicit CPropertiesFrame(QWidget* owner);
  ~CPropertiesFrame() override;
  CPropertyInspectorSheet* GetSheet() const { return m_pSheet; }

  // The main frame's Properties window, for the documents and child frames that fill or reset it; null
  // when there is none.
  static CPropertiesFrame* Current();
  // Back to "No Selection" with the title "Properties"; nothing without a window.
  static void ResetCurrentToNoSelection();
  // Called when the user closes the window (the main frame clears its "shown" flag).
  std::function<void()> m_onClosed;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void OnFocusWindowChanged(QWindow* now);
  CPropertyInspectorSheet* m_pSheet = nullptr;
  bool m_bWasActive = false;
};
