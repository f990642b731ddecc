/*
 * Turns user actions on Qt scroll bars into scroll messages, while the position set by the program
 * stays the one that counts. The CWnd methods first pass the call to the control from
 * GetScrollBarCtrl, if there is one, and otherwise change the window's own state and let refresh
 * copy it to the Qt bar. A bar returns to the program's position after a step or a release, and
 * moves on when the message's handler calls SetScrollPos. ScrollWindow shifts the pixels already
 * drawn and marks what must be painted again.
 */
#include "platform/framework/scroll_bars.h"

#include <QEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/framework/message_pump.h"
#include "platform/framework/window_widget.h"

namespace framework_detail {

// A window's own bars: what the program set, and the Qt bars that show it.
struct WindowScrollBars {
  // Indexed by SB_HORZ and SB_VERT. An entry stays null when the window was made without that
  // bar's style; its range and position are still kept.
  QScrollBar* bars[2] = {nullptr, nullptr};
  int minPos[2] = {0, 0};
  int maxPos[2] = {0, 0};
  int pos[2] = {0, 0};
  bool shown[2] = {true, true};

  void refresh(int which) {
    QScrollBar* b = bars[which];
    if (b == nullptr) return;
    const QSignalBlocker block(b);
    // A maximum below the minimum is shown as an empty range: 10 to 5 becomes 10 to 10, and the
    // bar is hidden below.
    b->setRange(minPos[which], std::max(minPos[which], maxPos[which]));
    b->setValue(pos[which]);
    // Both must hold: the program wants the bar and there is something to scroll. Hiding it gives
    // its strip back to the client through the grid.
    b->setVisible(shown[which] && maxPos[which] > minPos[which]);
  }
};

}  // namespace framework_detail

namespace {

// A position travels in 16 bits of wParam, so it is kept in the signed 16-bit range: 40000 becomes
// 32767, where a plain cast would read back as -25536.
int clamp16(int v) { return std::clamp(v, -32768, 32767); }

// The user's action on a Qt bar becomes the scroll message to target; the bar goes back to the
// program's position. programPos gives that position.
void wireBar(QScrollBar* bar, CWnd* target, UINT message, LPARAM control, std::function<int()> programPos) {
  // The bar is also the context object, so the connection ends with it. The target is held as a
  // plain pointer and must live as long as the bar does.
  QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, target, message, control, programPos](int action) {
    UINT code = SB_ENDSCROLL;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      case QAbstractSlider::SliderMove:
        // A thumb move sends the bar's own position and returns without putting it back, so the
        // thumb stays under the mouse during a drag.
        framework_detail::QueueInput(target, message, MAKELONG(SB_THUMBTRACK, static_cast<WORD>(bar->sliderPosition())), control);
        return;
      default: return;
    }
    // Read before the messages go out, so it is the position before the step. With the program at
    // 30, a click on the down arrow sends SB_LINEDOWN with 30.
    const int keep = programPos();
    framework_detail::QueueInput(target, message, MAKELONG(static_cast<WORD>(code), static_cast<WORD>(keep)), control);
    framework_detail::QueueInput(target, message, MAKELONG(SB_ENDSCROLL, static_cast<WORD>(keep)), control);
    // Qt emits actionTriggered before it takes the slider position over as the value, so setting
    // it here cancels Qt's own step.
    bar->setSliderPosition(keep);
  });
  QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [bar, target, message, control, programPos] {
    // Both messages take the slider position before setValue below overwrites it with the
    // program's.
    framework_detail::QueueInput(target, message, MAKELONG(SB_THUMBPOSITION, static_cast<WORD>(bar->sliderPosition())), control);
    framework_detail::QueueInput(target, message, MAKELONG(SB_ENDSCROLL, static_cast<WORD>(bar->sliderPosition())), control);
    const QSignalBlocker block(bar);
    bar->setValue(programPos());
  });
}

// A release over a window's own bar is a non-client button-up for the window.
class ReleaseFilter : public QObject {
 public:
  ReleaseFilter(CWnd* window, UINT hit, QObject* parent) : QObject(parent), window_(window), hit_(hit) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      const QPoint g = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      framework_detail::QueueInput(window_, WM_NCLBUTTONUP, hit_, MakePointParam(g.x(), g.y()));
    }
    // The event goes on to the bar, which needs the release to end its own press or drag.
    return QObject::eventFilter(watched, event);
  }

 private:
  CWnd* window_;
  UINT hit_;
};

QRect toQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

// Builds a container with a grid: the client at the top left, the vertical bar to its right, the
// horizontal bar below. The container becomes the window's widget and the inner one its client
// widget.
bool CWnd::MakeScrolledWidgets(CREATESTRUCT& cs) {
  CWnd* parent = cs.hwndParent;
  // A child style alone is not enough: without a parent that has a widget, the container is made
  // as a top-level window.
  const bool child = (cs.style & WS_CHILD) != 0 && parent != nullptr && parent->widget_ != nullptr;
  auto* container = new QWidget(child ? parent->ClientWidget() : nullptr);
  if (!child) framework_detail::ApplyTopLevelStyle(container, cs.style);
  auto* grid = new QGridLayout(container);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  auto* client = new WindowWidget(this, container);
  grid->addWidget(client, 0, 0);
  scrollBars_ = std::make_shared<framework_detail::WindowScrollBars>();
  // The bar's callback holds the state weakly, so it doesn't keep it alive, and answers 0 once the
  // window has let it go.
  std::weak_ptr<framework_detail::WindowScrollBars> state = scrollBars_;
  for (int which : {SB_HORZ, SB_VERT}) {
    const DWORD flag = which == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    if (!(cs.style & flag)) continue;
    auto* bar = new QScrollBar(which == SB_HORZ ? Qt::Horizontal : Qt::Vertical, container);
    // A click on the bar leaves the keyboard focus where it was.
    bar->setFocusPolicy(Qt::NoFocus);
    // The range starts as 0 to 0, so the bar stays hidden until a range with room to scroll is
    // set.
    bar->hide();
    if (which == SB_HORZ) {
      grid->addWidget(bar, 1, 0);
    } else {
      grid->addWidget(bar, 0, 1);
    }
    scrollBars_->bars[which] = bar;
    wireBar(bar, this, which == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, 0, [state, which] {
      auto s = state.lock();
      return s ? s->pos[which] : 0;
    });
    bar->installEventFilter(new ReleaseFilter(this, which == SB_HORZ ? HTHSCROLL : HTVSCROLL, bar));
  }
  ownsWidget_ = true;
  Attach(container, parent, static_cast<int>(cs.id));
  SetClientWidget(client);
  container->setGeometry(QRect(cs.x, cs.y, cs.cx, cs.cy));
  // Lays the grid out now instead of at a later event, so that the client size read next for the
  // backing is the final one.
  grid->activate();
  ResizeBacking(client->width(), client->height());
  return true;
}

QScrollBar* CWnd::ScrollBarWidget(int bar) const {
  if (!scrollBars_ || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  return scrollBars_->bars[bar];
}

int CWnd::SetScrollPos(int bar, int pos, BOOL /*redraw*/) {
  if (CScrollBar* c = GetScrollBarCtrl(bar)) return c->SetScrollPos(pos);
  if (!scrollBars_ || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  auto& s = *scrollBars_;
  const int old = s.pos[bar];
  // The upper limit is never below the lower one, as std::clamp requires. In a range of 0 to 100,
  // position 130 is stored as 100.
  s.pos[bar] = clamp16(std::clamp(pos, s.minPos[bar], std::max(s.minPos[bar], s.maxPos[bar])));
  s.refresh(bar);
  return old;
}

int CWnd::GetScrollPos(int bar) const {
  if (CScrollBar* c = GetScrollBarCtrl(bar)) return c->GetScrollPos();
  if (!scrollBars_ || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  return scrollBars_->pos[bar];
}

void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL /*redraw*/) {
  if (CScrollBar* c = GetScrollBarCtrl(bar)) {
    c->SetScrollRange(minPos, maxPos);
    return;
  }
  if (!scrollBars_) return;
  for (int which : {SB_HORZ, SB_VERT}) {
    if (bar != which && bar != SB_BOTH) continue;
    auto& s = *scrollBars_;
    s.minPos[which] = clamp16(minPos);
    s.maxPos[which] = clamp16(maxPos);
    // A smaller range pulls the position in without a scroll message: 80 becomes 50 when the range
    // shrinks to 0 to 50.
    s.pos[which] = std::clamp(s.pos[which], s.minPos[which], std::max(s.minPos[which], s.maxPos[which]));
    s.refresh(which);
  }
}

void CWnd::GetScrollRange(int bar, int* minPos, int* maxPos) const {
  if (CScrollBar* c = GetScrollBarCtrl(bar)) {
    c->GetScrollRange(minPos, maxPos);
    return;
  }
  // SB_BOTH names no single bar, so it gives 0 for both limits here, as a window without bars
  // does.
  const bool ok = scrollBars_ && (bar == SB_HORZ || bar == SB_VERT);
  if (minPos != nullptr) *minPos = ok ? scrollBars_->minPos[bar] : 0;
  if (maxPos != nullptr) *maxPos = ok ? scrollBars_->maxPos[bar] : 0;
}

void CWnd::ShowScrollBar(int bar, BOOL show) {
  if (CScrollBar* c = GetScrollBarCtrl(bar)) {
    c->ShowScrollBar(show);
    return;
  }
  if (!scrollBars_) return;
  for (int which : {SB_HORZ, SB_VERT}) {
    if (bar != which && bar != SB_BOTH) continue;
    // The wish is remembered apart from the range: a bar asked for while its range is empty
    // appears once the range grows.
    scrollBars_->shown[which] = show != FALSE;
    scrollBars_->refresh(which);
  }
}

BOOL CWnd::EnableScrollBar(int bar, UINT arrows) {
  if (CScrollBar* c = GetScrollBarCtrl(bar)) return c->EnableScrollBar(arrows);
  if (!scrollBars_) return FALSE;
  for (int which : {SB_HORZ, SB_VERT}) {
    if ((bar == which || bar == SB_BOTH) && scrollBars_->bars[which] != nullptr) {
      // Only ESB_DISABLE_BOTH greys the bar; a request to disable a single arrow leaves all of it
      // enabled.
      scrollBars_->bars[which]->setEnabled(arrows != ESB_DISABLE_BOTH);
    }
  }
  return TRUE;
}

void CWnd::ScrollWindow(int dx, int dy, const RECT* rect, const RECT* clip) {
  if (widget_ == nullptr) return;
  if (hasBacking_ && !backing_.isNull()) {
    QRect area = rect != nullptr ? toQRect(*rect) : QRect(0, 0, backing_.width(), backing_.height());
    area &= QRect(0, 0, backing_.width(), backing_.height());
    if (clip != nullptr) area &= toQRect(*clip);
    if (!area.isEmpty()) {
      // Source and target overlap in the same image, so the pixels are copied out before they are
      // drawn back shifted.
      const QImage copy = backing_.copy(area);
      {
        QPainter p(&backing_);
        p.setClipRect(area);
        p.drawImage(area.topLeft() + QPoint(dx, dy), copy);
      }
      // What was waiting to be painted moves with the pixels; what they uncovered is invalid.
      const QRegion moved = (invalid_ & QRegion(area)).translated(dx, dy) & QRegion(area);
      // For an area 50 high and dy -10, rows 40 to 49 are uncovered and become invalid, while a
      // pending strip at rows 20 to 29 moves to 10 to 19. Invalid parts outside the area stay as
      // they are.
      invalid_ = (invalid_ - QRegion(area)) + moved + (QRegion(area) - QRegion(area.translated(dx, dy)));
      eraseInvalid_ = true;
      ShowBackingImage();
      framework_detail::WakeUp();
    }
  }
  // Child windows move only when the whole client scrolls. Top-level ones are left out, since
  // their position is on the screen and not in this client.
  if (rect == nullptr) {
    for (CWnd* c : children_) {
      if (c->widget_ != nullptr && !c->widget_->isWindow()) c->widget_->move(c->widget_->pos() + QPoint(dx, dy));
    }
  }
}

// ---- scroll bar controls ----

QScrollBar* CScrollBar::Bar() const { return qobject_cast<QScrollBar*>(GetWidget()); }

BOOL CScrollBar::Create(bool vertical, const RECT& rect, CWnd* parent, UINT id) {
  // Set before the window is created, because MakeWidgets picks the orientation and the message
  // from it.
  vertical_ = vertical;
  return CWnd::Create("", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

bool CScrollBar::MakeWidgets(CREATESTRUCT& cs) {
  CWnd* parent = cs.hwndParent;
  if (parent == nullptr || parent->GetWidget() == nullptr) return false;
  auto* bar = new QScrollBar(vertical_ ? Qt::Vertical : Qt::Horizontal, parent->ClientWidget());
  bar->setFocusPolicy(Qt::NoFocus);
  ownsWidget_ = true;
  Attach(bar, parent, static_cast<int>(cs.id));
  bar->setGeometry(QRect(cs.x, cs.y, cs.cx, cs.cy));
  bar->setRange(0, 0);
  // The messages go to the parent, not to this control; lParam tells the parent which control sent
  // them.
  wireBar(bar, parent, vertical_ ? WM_VSCROLL : WM_HSCROLL, reinterpret_cast<LPARAM>(this), [this] { return pos_; });
  return true;
}

int CScrollBar::SetScrollPos(int pos, BOOL /*redraw*/) {
  const int old = pos_;
  // The position is kept here even when there is no Qt bar yet to show it.
  pos_ = clamp16(std::clamp(pos, min_, std::max(min_, max_)));
  if (QScrollBar* b = Bar()) {
    const QSignalBlocker block(b);
    b->setValue(pos_);
  }
  return old;
}

int CScrollBar::GetScrollPos() const { return pos_; }

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL /*redraw*/) {
  min_ = clamp16(minPos);
  max_ = clamp16(maxPos);
  pos_ = std::clamp(pos_, min_, std::max(min_, max_));
  if (QScrollBar* b = Bar()) {
    const QSignalBlocker block(b);
    b->setRange(min_, std::max(min_, max_));
    b->setValue(pos_);
  }
}

void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const {
  if (minPos != nullptr) *minPos = min_;
  if (maxPos != nullptr) *maxPos = max_;
}

// Unlike a window's own bar, the control is not hidden by an empty range; only this call decides.
void CScrollBar::ShowScrollBar(BOOL show) { ShowWindow(show ? SW_SHOW : SW_HIDE); }

BOOL CScrollBar::EnableScrollBar(UINT arrows) { return EnableWindow(arrows != ESB_DISABLE_BOTH); }
