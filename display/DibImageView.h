// The graphic view: the document's display bitmap at a zoom or fitted to the window, optionally
// centred, scrolled, on a light grey background; zoom commands; the mouse editing the document's
// selection through its tracker.
#pragma once

#include <QAbstractScrollArea>
#include <QCursor>

#include <optional>

#include "display/SelectionTracker.h"

#include "platform/Types.h"
#include "platform/docview/View.h"
#include "printing/GraphicPrint.h"

class CDibDoc;
class QMdiSubWindow;
class QMenu;
class QPaintEvent;
class QPainter;
class QResizeEvent;

// The layout of an image in a client area: where it is drawn and how large the scrolled area is.
struct CDibLayout {
  RECT image;     // the drawn rectangle in scrolled coordinates
  int totalCx;    // scroll size
  int totalCy;
};
// zoom -1 fits the image into the client; a zero image size gives an empty rectangle.
CDibLayout ComputeDibLayout(int zoom, BOOL centred, int imageCx, int imageCy, int clientCx, int clientCy);

// A rectangle in scrolled window pixels to image pixels at the zoom, shifted back inside the image
// keeping its size, and cut to the image only where it is larger.
RECT WindowToImageClamped(RECT rc, int zoom, int imageCx, int imageCy);

class CDibImageView : public CView {
  Q_OBJECT
  DECLARE_DYNCREATE(CDibImageView)

 public:
  explicit CDibImageView(QWidget* parent = nullptr);
  ~CDibImageView() override;

  CDibDoc* GetDibDoc() const;
  // What Print and Print Preview print: the document's image, palette, display bitmap and file name.
  CGraphicPrintJob PrintJob() const;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, long hint, CObject* hintObject) override;

  // Choosing the zoom that is already on goes back to 100 %.
  void SetZoom(int percent, UINT commandId);
  // The zoom (-1 fits) without the toggle back to 100 %.
  void ApplyZoom(int percent, UINT commandId);
  // The percentage the image is shown at now (the fit's one when fitted).
  int EffectivePercent() const;
  // The zoom list's next larger (+1) or smaller (-1) entry from the zoom shown now; the viewport
  // point `about` (the pointer under Ctrl+wheel) keeps the image pixel under it.
  void StepZoom(int direction, std::optional<QPoint> about = std::nullopt);
  // The wheel: Ctrl zooms about the pointer, Shift scrolls sideways, otherwise it scrolls, or steps
  // through the folder when there is nothing to scroll. True when taken.
  bool OnWheel(QPoint client, QPoint angleDelta, Qt::KeyboardModifiers modifiers);
  // The layout for the current client size; with bSetScroll the scroll ranges follow it.
  CDibLayout RecalcLayout(BOOL bSetScroll);
  // Shrinks (never grows past most of its area) `frame` so that this view shows the whole image.
  void FitFrameToImage(QMdiSubWindow* frame);
  QPoint ScrollPosition() const;
  QWidget* Viewport() const;

  // Image pixels of a point in the viewport.
  QPoint ClientToImage(QPoint client) const;
  // An image rectangle in viewport pixels: scaled by the zoom, less the scroll position.
  RECT ImageToWindow(const RECT& rc) const;
  // A copy of the document's tracker with its rectangle in viewport pixels.
  CSelectionTracker WindowTracker() const;
  // Whether the mouse may select here: an image, a zoom, not centred.
  bool CanSelect() const;
  // The image pixel drawn at a viewport point at any zoom, fitted or centred; false off the image.
  bool PixelAt(QPoint client, QPoint* pixel) const;
  // The Index pane: the colour of the pixel under the pointer, as the palette view shows a cell.
  void ShowPixelStatus(QPoint client);
  // The Pos and Sel panes of the main window.
  void ShowStatus(QPoint imagePoint, const RECT& selection);
  // During a drag: Pos at the view's top-left corner, Sel the dragged rectangle (viewport pixels)
  // in image pixels.
  void ShowTrackingStatus(const RECT& windowRect);
  // The cursor at a viewport point: the tracker's over the selection and its handles, the selection
  // cross elsewhere while the view can select, else the arrow.
  QCursor CursorAt(QPoint client) const;
  // The drag in progress, in viewport pixels; null when none.
  const CSelectionTracker* Drag() const { return m_drag ? &*m_drag : nullptr; }
  // Escape: the drag ends and changes nothing.
  void CancelDrag();

  // The right-button menu (137) at a viewport point; its commands route as from the main window.
  QMenu* BuildContextMenu();
  void OnContextMenu(QPoint client);

  int m_nZoom = 100;
  UINT m_nZoomCommand = 32790;
  BOOL m_bCentred = FALSE;
  BOOL m_bMenuOpen = FALSE;
  class CDibMDIChild* m_pOwnerFrame = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class CDibCanvas;
  void Paint(QPaintEvent* event);
  // Paints the part of the target rectangle from the picture itself; false when it is left to the
  // display bitmap (zoomed far out, or the part could not be had).
  bool PaintPart(QPainter& p, const QRect& part, const QRect& target);
  bool OnViewportEvent(QEvent* event);
  void OnLButtonDown(QPoint client);
  void OnLButtonUp(QPoint client, bool ctrl);
  void UpdateCursor(QPoint client);
  // The copy of the document's tracker being dragged, in viewport pixels.
  std::optional<CSelectionTracker> m_drag;
  bool m_bDragIsBand = false;
  QCursor m_selectionCursor;
  // Presses still queued when the right-button menu closed start no selection.
  bool m_bDropPresses = false;
  bool m_bShrunk = false;
  QAbstractScrollArea* m_pArea = nullptr;
  CDibLayout m_layout{};
  int m_nWheelSteps = 0;  // eighths of a degree not yet used for a step
};
