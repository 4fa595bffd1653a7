// The "Album" page: the double-click action and automatic thumbnails.
#pragma once

#include "settings/OptionPage.h"

class COptionAlbumPropPg : public COptionPage {
  Q_OBJECT
 public:
  explicit COptionAlbumPropPg(QWidget* parent = nullptr);

  int m_nDoubleClick = 0;
  int m_bAutoThumbnail = 0;

 protected:
  void BuildControls() override;
  bool DoDataExchange(CDataExchange& dx) override;
};
