// The graphic child frame: the graphic view, and the Properties window kept in step with the active
// graphic.
#pragma once

#include "platform/docview/Frame.h"

class CDibMDIChild : public CMDIChildWnd {
  Q_OBJECT
  DECLARE_DYNCREATE(CDibMDIChild)

 public:
  CDibMDIChild() = default;
  bool OnCreateClient(CCreateContext* context) override;

 protected:
  void changeEvent(QEvent* event) override;
};
