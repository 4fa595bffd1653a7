// The start-up picture: resource "SPLASHGRAPHIC" decoded by the imaging library, centred, frameless,
// above the other windows.
#pragma once

#include <QPoint>
#include <QWidget>

#include "image/VorDIBXIO.h"
#include "image/VorPalette.h"

class CSplashWnd : public QWidget {
  Q_OBJECT

 public:
  CSplashWnd();
  ~CSplashWnd() override;

  // Loads and decodes the picture and makes the window (not yet shown); false when anything fails.
  virtual bool Create();
  // Decodes a picture from bytes; false when the library cannot.
  bool CreateFromBytes(const void* data, size_t size);

  int PictureWidth() const { return m_nWidth; }
  int PictureHeight() const { return m_nHeight; }
  const VorDIBXIO& Image() const { return m_image; }

  // Where a picture of this size goes on a screen of that size.
  static QPoint CentredPosition(int screenWidth, int screenHeight, int width, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VorPalette m_palette;
  VorDIBXIO m_image;
  int m_nWidth = 0;
  int m_nHeight = 0;
};
