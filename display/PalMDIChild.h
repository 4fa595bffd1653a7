// The palette child frame: the palette view, and the Properties window kept in step with the active
// palette.
#pragma once

#include "platform/docview/Frame.h"

class CPalMDIChild : public CMDIChildWnd {
  Q_OBJECT
  DECLARE_DYNCREATE(CPalMDIChild)

 public:
  CPalMDIChild();
  bool OnCreateClient(CCreateContext* context) override;

 protected:
  void OnFrameActivated() override;
  void OnLastFrameDeactivated() override;
};
