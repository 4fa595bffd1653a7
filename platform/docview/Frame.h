// Frames: the MDI child frame that holds a document's views, and the MDI main frame with its area,
// command actions, enabling and title.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include "platform/docview/CmdTarget.h"

class QAction;
class QMdiArea;
class QMenu;
class CDocTemplate;
class CDocument;
class CView;
struct CRuntimeClass;

// What a new frame is made of.
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  class CMDIChildWnd* m_pCurrentFrame = nullptr;
};

class CMDIChildWnd : public QMdiSubWindow, public CCmdTarget {
  Q_OBJECT
  DECLARE_DYNAMIC(CMDIChildWnd)

 public:
  CMDIChildWnd();
  ~CMDIChildWnd() override;

  // Builds the client (views) from the context; false abandons the frame.
  virtual bool LoadFrame(CCreateContext* context);
  // One view of the context's view class filling the frame by default.
  virtual bool OnCreateClient(CCreateContext* context);
  // A view of the context's class with this frame's document; null when the class makes no view.
  CView* CreateView(CCreateContext* context, QWidget* parent = nullptr);

  CView* GetActiveView() const { return m_pActiveView; }
  void SetActiveView(CView* view);
  CDocument* GetActiveDocument() const;
  // The window title from the document's title, ":n" added when the document has several windows.
  virtual void OnUpdateFrameTitle();
  int m_nWindow = 0;  // 0: the document's only window, else its number

  // Route: the active view's (view, document, this frame, ...), or this frame, the main frame, the app.
  void GetRoute(std::vector<CCmdTarget*>& route) override;

  // Opens the frame around its view's size hint instead of the area's smallest window size; the
  // frame's borders are known once it is laid out.
  void FitToViewSizeHint();
  // Shrinks and moves the frame so that it lies inside its area's visible part (a normal frame only).
  void KeepInsideArea();

  // Destroys the frame without asking (the document closes when this was its last view).
  void DestroyWindow();
  bool IsDestroying() const { return m_bDestroying; }

  // This frame became the active document window (true) or stopped being it, `activated` being the
  // window that takes over, if any. Calls the two hooks below.
  void OnMDIActivate(bool activate, QMdiSubWindow* activated);

 protected:
  // The frame became the active document window.
  virtual void OnFrameActivated() {}
  // The frame stopped being active and no other document window took over (the last one went, or all
  // were deactivated); the area merely losing the focus to another window is not that.
  virtual void OnLastFrameDeactivated() {}

  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  CView* m_pActiveView = nullptr;
  bool m_bDestroying = false;

 private:
  void WatchArea();
  QPointer<QMdiArea> m_pWatchedArea;
  QMetaObject::Connection m_areaConnection;
  bool m_bActive = false;
};

class CMDIFrameWnd : public QMainWindow, public CCmdTarget {
  Q_OBJECT
  DECLARE_DYNAMIC(CMDIFrameWnd)

 public:
  CMDIFrameWnd();
  ~CMDIFrameWnd() override;

  QMdiArea* MDIArea() const { return m_pMdiArea; }
  // The active child frame (the current one even while the application is not in front), or null.
  CMDIChildWnd* MDIGetActive() const;
  void MDIActivate(CMDIChildWnd* frame);
  std::vector<CMDIChildWnd*> ChildFrames() const;
  CDocument* GetActiveDocument() const;
  CView* GetActiveView() const;

  // The title: the application's name, then " - " and the active document's title.
  void SetAppTitle(const std::string& title) { m_strTitle = title; OnUpdateFrameTitle(); }
  virtual void OnUpdateFrameTitle();

  // An action that routes its id when triggered; the id is kept as the action's data.
  QAction* CreateCommandAction(UINT id, const QString& text);
  const std::multimap<UINT, QAction*>& CommandActions() const { return m_actions; }
  // Runs a command id from menus, accelerators and toolbars along the route.
  bool ExecuteCommand(UINT id);
  // Asks the route for the enabling and check state of the actions of a menu (before it shows) or of
  // every action (toolbars, at idle).
  void UpdateMenuActions(QMenu* menu);
  void UpdateAllActions();
  void UpdateAction(QAction* action);

  // Route: the active child frame's route, or this frame and the application.
  void GetRoute(std::vector<CCmdTarget*>& route) override;

  // A child frame went away: title, menu and whatever follows the active window are brought up to date.
  void OnChildDestroyed();

  // A new child frame for the active document (Window New Window).
  void OnWindowNew();

 signals:
  void activeDocumentChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;
  virtual void OnChildActivated(CMDIChildWnd* frame);

  QMdiArea* m_pMdiArea;
  std::string m_strTitle;
  std::multimap<UINT, QAction*> m_actions;
};
