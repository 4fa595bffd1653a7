// The slide-show window: image files one after another on the full-screen window, advancing on a
// timer or under the user's control.
#pragma once

#include <QStringList>

#include <string>
#include <vector>

#include "display/FullScreenWnd.h"

class VorDIBXIO;

class CSlideShowWnd : public CFullScreenWnd {
 public:
  // The slide timer's id while it runs; m_nTimerId is -1 when none runs.
  static constexpr int kTimerId = 1000;

  CSlideShowWnd();
  ~CSlideShowWnd() override;

  // Takes the list of full paths, in show order; the next slide is its first.
  void SetFileList(std::vector<std::string> files);
  // Stores the flag and stops a running timer.
  void SetManualControl(BOOL manual);
  // Makes the window hidden and loads the first slide: FALSE when the show ended before it began.
  BOOL Create(const std::string& title, QWidget* parent, UINT id) override;
  // Shows the next file: TRUE with a slide on screen, FALSE when the show has ended (the window is
  // then destroying itself).
  BOOL NextSlide();

  BOOL GetManualControl() const { return m_bManualControl; }
  // The path of the slide on screen (empty before the first).
  const std::string& CurrentPath() const { return m_strCurrent; }

  BOOL m_bHideCursor = FALSE;
  BOOL m_bLoop = FALSE;
  int m_nDelayTime = 1;  // seconds
  UINT m_nDitherMode = 1;
  int m_nTimerId = -1;

 protected:
  // Reads one slide's file; tests look at the cursor while it runs.
  virtual BOOL LoadSlide(VorDIBXIO* image, const std::string& path);
  void OnTransitionDone() override;

  void paintEvent(QPaintEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void StartTimer();
  void StopTimer();
  void OnTimer();

  BOOL m_bManualControl = FALSE;
  std::vector<std::string> m_files;
  size_t m_position = 0;  // the next file; the list's size after the last one
  std::string m_strCurrent;
  std::unique_ptr<CTicker> m_timer;
  bool m_bAsking = false;       // a failed file's question is on screen
  bool m_bTickPending = false;  // a tick came while a transition was still revealing
};

// The album's Slide Show command from step 2 on (and the command line's): the show of `files` with
// the "SlideShow" settings and the general dither mode, on the main window's screen. The window on
// screen, or null when the show ended before it began. It deletes itself when the show ends.
CSlideShowWnd* StartSlideShow(QWidget* mainWindow, const CAppSettings& settings, std::vector<std::string> files,
                              TickerFactory tickers = {});

// `tessaran --slideshow FILE...`: runs the show of the named files with the stored settings until it
// ends; the process's exit code.
int RunSlideShowCommand(const QStringList& files);
