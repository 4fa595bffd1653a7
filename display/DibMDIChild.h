// The graphic child frame: two graphic views side by side over a palette pane, all of one document, in
// two-pane splitters; and the Properties window kept in step with the active graphic.
#pragma once

#include "platform/docview/Frame.h"

class QMdiArea;
class QMdiSubWindow;
class VorTwoPaneSplitter;
struct CRuntimeClass;

class CDibMDIChild : public CMDIChildWnd {
  Q_OBJECT
  DECLARE_DYNCREATE(CDibMDIChild)

 public:
  CDibMDIChild();
  ~CDibMDIChild() override;

  // The outer splitter (graphic views above the palette pane) and the inner one (the two views).
  bool OnCreateClient(CCreateContext* context) override;

  // The class of the palette pane: the one registered by the name "CPalView" unless one is set here
  // (null goes back to the name). Without either the pane is an empty grey area.
  static void SetPalettePaneClass(const CRuntimeClass* cls);
  static const CRuntimeClass* PalettePaneClass();

  VorTwoPaneSplitter* OuterSplitter() const { return m_pOuter; }
  VorTwoPaneSplitter* InnerSplitter() const { return m_pInner; }


 protected:
  void OnFrameActivated() override;
  void OnLastFrameDeactivated() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static bool IsShownPane(const QWidget* pane);
  void KeepActiveViewShown();
  void FitToFirstView();
  void WatchPane(QWidget* pane);
  VorTwoPaneSplitter* m_pOuter = nullptr;
  VorTwoPaneSplitter* m_pInner = nullptr;
  bool m_bFitted = false;
};
