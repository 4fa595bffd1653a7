// The main frame: menus swapped by the active document type, accelerators, the Standard and Capture
// toolbars, the status bar, the capture dispatch, the Properties window and the saved toolbar layout.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDialog>
#include <QToolBar>

#include "platform/docview/Frame.h"

class QLabel;
class QMenu;
class QToolButton;
class CPropertiesFrame;
class CPropInspPage;

// The capture toolbar: a button dragged off while the left button is held fires at once.
class CCaptureToolBar : public QToolBar {
  Q_OBJECT

 public:
  explicit CCaptureToolBar(const QString& title, QWidget* parent = nullptr);
  // Watches a button for the press, the drag off it and the release.
  void WatchButton(QToolButton* button);
  int PressedIndex() const { return m_nPressed; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int m_nPressed = -1;
  QPoint m_pressPos;
};

// The Toolbars dialog (136): "&Main" (1000) and "&Capture" (1001).
class CToolbarsDlg : public QDialog {
  Q_OBJECT

 public:
  CToolbarsDlg(bool mainVisible, bool captureVisible, QWidget* parent = nullptr);
  bool MainChecked() const;
  bool CaptureChecked() const;
};

class CMainFrame : public CMDIFrameWnd {
  Q_OBJECT

 public:
  // The capture itself and its dialogs come from the capture subsystem.
  struct CaptureHooks {
    // Starts a capture at once (the button was dragged off, or Desktop).
    std::function<void(UINT id, CMainFrame* frame, bool hide, int width, int height)> start;
    // Runs the instruction dialog of that kind, which captures itself; for the fixed rectangle it may
    // change width and height, and returns false when cancelled.
    std::function<bool(UINT id, CMainFrame* frame, bool hide, int* width, int* height)> dialog;
    // Whether a kind can be captured here; when not, `why` is the toolbar button's tooltip. Unset: all can.
    std::function<bool(UINT id, std::string* why)> available;
  };
  static CaptureHooks& Capture();
  // The settings sheet, from the settings subsystem.
  static std::function<void(QWidget* parent)>& SettingsSheet();

  CMainFrame();
  ~CMainFrame() override;

  // Builds menus, accelerators, toolbars, status bar and the Properties window; false when a part fails.
  bool LoadFrame(int resourceId);

  // The menu bar now shown: 120, or the active document type's 129, 130, 131.
  int CurrentMenuId() const { return m_nCurrentMenu; }
  const std::vector<QMenu*>* MenuBarOf(int id) const;
  QToolBar* StandardBar() const { return m_pStandardBar; }
  CCaptureToolBar* CaptureBar() const { return m_pCaptureBar; }
  // Pane 0 is the message area, 1 to 3 the indicators.
  void SetPaneText(int pane, const QString& text);
  QString PaneText(int pane) const;

  CPropertiesFrame* GetPropertiesWnd() const { return m_pPropertiesWnd; }
  // The inspector back to "No Selection" with the title "Properties".
  void ResetToNoSelection();
  // Where the documents below the shell find the window: CPropertiesFrame::Current().
  static CPropertiesFrame* PropertiesFrame();

  // Palette messages go to every view: one realised its palette (changer), or the frame came to the front.
  void OnPaletteChanged(QWidget* changer);
  bool OnQueryNewPalette();

  // The capture dispatcher (the posted message's handler).
  void OnCaptureDispatch(UINT id);
  // Before a hidden capture: the Properties window (its flag cleared; the dispatcher brings it back),
  // the floating toolbars and the main window go out of sight.
  void HideForCapture();
  bool IsCaptureInProgress() const { return m_bCaptureInProgress; }
  // Whether the left button is down; tests put their own.
  std::function<bool()> m_leftButtonDown;

  // The Window menu's list: the open windows' entries "&1 title" to "&9 title" (the active one
  // checked), then "&More Windows..." when there are more.
  std::vector<std::string> WindowListTexts() const;
  // "More Windows...": the index of the window chosen from all titles, -1 for Cancel; tests put their own.
  std::function<int(const std::vector<std::string>& titles)> m_chooseWindow;

  // Toolbar layout saved under "Toolbars".
  void SaveBarState() const;
  void LoadBarState();
  // The window's size, position and maximised state, kept in the profile (read at start, written at exit).
  void LoadWindowPlacement();
  void SaveWindowPlacement() const;

  // Members of the design.
  bool m_bHideDuringCapture = false;
  bool m_bPropertiesShown = false;
  int m_nFixedWidth = 32;
  int m_nFixedHeight = 32;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void OnChildActivated(CMDIChildWnd* frame) override;
  void changeEvent(QEvent* event) override;
  // The toolbar pictures again, for the current palette's background.
  void RefreshToolbarIcons();

 private:
  void BuildMenus();
  void BuildPopup(QMenu* menu, int menuId, const void* items);
  void SetMenuBar(int id);
  void RefreshRecentFiles(QMenu* menu);
  void RefreshWindowList(QMenu* menu);
  void OnMoreWindows();
  void BuildAccelerators();
  bool BuildToolbars();
  bool BuildStatusBar();
  void OnCaptureCommand(UINT id);
  void OnToolbars();
  void OnProperties();
  void OnStatusBar();

  std::map<int, std::vector<QMenu*>> m_menus;
  int m_nCurrentMenu = 0;
  QToolBar* m_pStandardBar = nullptr;
  CCaptureToolBar* m_pCaptureBar = nullptr;
  std::vector<QLabel*> m_panes;  // 1 to 3
  CPropertiesFrame* m_pPropertiesWnd = nullptr;
  bool m_bCaptureInProgress = false;
  std::map<QMenu*, QAction*> m_recentPlaceholders;
  std::map<QMenu*, std::vector<QAction*>> m_recentActions;
  std::map<QMenu*, std::vector<QAction*>> m_windowActions;  // the Window menus' lists
};

// The main frame, or null.
CMainFrame* GetMainFrame();
