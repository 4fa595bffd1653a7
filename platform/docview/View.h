// A view: a widget that shows one document and routes commands to it.
#pragma once

#include <QWidget>

#include "platform/docview/CmdTarget.h"

class CDocument;
class CMDIChildWnd;

class CView : public QWidget, public CCmdTarget {
  Q_OBJECT
  DECLARE_DYNAMIC(CView)

 public:
  explicit CView(QWidget* parent = nullptr);
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  // The child frame the view sits in, or null.
  CMDIChildWnd* GetParentFrame() const;

  // The document changed; by default the view repaints.
  virtual void OnUpdate(CView* sender, long hint, CObject* hintObject);
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  virtual void OnActivateView(bool activate, CView* activated, CView* deactivated);
  // Palettes (on the emulated palette display): another window realised one, or this view may
  // realise its own in the foreground (true when that changed something).
  virtual void OnPaletteChanged(QWidget* changer) { (void)changer; }
  virtual bool OnQueryNewPalette() { return false; }

  // Route: this view, its document, its frame, the main frame, the application.
  void GetRoute(std::vector<CCmdTarget*>& route) override;

 protected:
  CDocument* m_pDocument = nullptr;
  friend class CDocument;
};
