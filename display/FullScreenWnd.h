// The full-screen window: one image alone on the screen the main window is on, on a background
// colour, laid out in one of three modes and revealed with a transition effect.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/Ticker.h"
#include "platform/Types.h"

class CAppSettings;
class CBitmap;
class VorDIB;
class VorPalette;

// Layout modes of the "ScaleMode" settings.
enum FullScreenLayoutMode : int {
  kSizeToGraphic = 0,
  kFitToView = 1,
  kStretchToFit = 2,
};

// Effects of the "Effect" settings: 0 a plain copy, 1 to 10 the transitions, 11 a random one of them.
constexpr int kEffectNone = 0;
constexpr int kEffectLeftWipe = 3;
constexpr int kEffectRandom = 11;
// Below this drawn width the left wipe is drawn as a plain copy.
constexpr int kLeftWipeMinWidth = 96;

// Where an image of imageW x imageH is drawn on a screen of screenW x screenH: an image larger than
// the screen on either axis is fitted whatever the mode; an unknown mode lays out as Size To Graphic.
QRect ComputeFullScreenLayout(int mode, int imageW, int imageH, int screenW, int screenH);

class CFullScreenWnd : public QWidget {
 public:
  CFullScreenWnd();
  ~CFullScreenWnd() override;

  // Makes the window frameless over the whole screen that `parent`'s window is on (without a parent,
  // the screen under the mouse), owned by that window, and shows it. The identifier is not used.
  virtual BOOL Create(const std::string& title, QWidget* parent, UINT id);
  // Deletes the current images first when they are owned, then shows the new ones with their effect.
  void SetImages(VorDIB* image, CBitmap* bitmap, VorPalette* palette);
  // Origin and drawn size of the image on this window's screen.
  virtual QRect ComputeLayout() const;

  // Tests step the animation (and the slide show's delay) with tickers of their own.
  void SetTickerFactory(TickerFactory factory) { m_makeTicker = std::move(factory); }
  // The size the layout is computed for: the screen the window covers.
  QSize ScreenSize() const { return m_screen.size(); }
  // The effect of the run on screen (effect 11 resolved), and whether its animation still runs.
  int ShownEffect() const { return m_shownEffect; }
  bool IsAnimating() const;

  // A key released that this hook takes (it returns true) does not close the window: the graphic's
  // window steps through its folder with it.
  std::function<bool(int key, Qt::KeyboardModifiers modifiers)> m_onKey;

  // Set by the creator between construction and the first paint.
  int m_nLayoutMode = kSizeToGraphic;
  int m_nEffect = kEffectNone;
  COLORREF m_crBackground = 0;
  BOOL m_bOwnImages = FALSE;

 protected:
  // Create without showing.
  BOOL CreateHidden(const std::string& title, QWidget* parent);
  // The window destroys itself (it is deleted once control is back in the event loop).
  void DestroyWindow();
  bool IsClosing() const { return m_bClosing; }
  // Deletes the images when owned and forgets them either way.
  void ReleaseImages();
  // Repaints the whole window and plays the effect again, as a newly exposed window does.
  void Invalidate();
  std::unique_ptr<CTicker> MakeTicker() const;
  // Called (queued) when a run has shown all it will show.
  virtual void OnTransitionDone() {}

  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  VorDIB* m_pImage = nullptr;
  CBitmap* m_pBitmap = nullptr;
  VorPalette* m_pPalette = nullptr;

 private:
  // Lays out the image and prepares the plain copy or a transition's source and frames.
  void BeginRun();
  void StopAnimation();
  void NextFrame();
  void FinishRun();

  QRect m_screen;
  TickerFactory m_makeTicker;
  std::mt19937 m_random;
  bool m_bClosing = false;

  // The run on screen: restarted by every exposure, stepped by the animation.
  bool m_bRestart = true;
  bool m_bPlain = true;
  int m_shownEffect = 0;
  QRect m_layout;
  QImage m_source;  // the display bitmap, or its copy scaled to the drawn size
  QPoint m_at;      // where the source's top-left corner is drawn
  std::vector<std::vector<QRect>> m_frames;  // newly revealed rectangles per frame, window coordinates
  size_t m_nextFrame = 0;
  QRegion m_revealed;
  std::unique_ptr<CTicker> m_animation;
};

// The graphic view's Full Screen command (32781): the document's image, display bitmap and palette
// shown borrowed, with the "FullScreen" settings. The window deletes itself when closed.
CFullScreenWnd* ShowFullScreen(QWidget* mainWindow, const CAppSettings& settings, VorDIB* image, CBitmap* bitmap,
                               VorPalette* palette);
