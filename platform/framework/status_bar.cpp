/*
 * Keeps a row of text panes and the pixel rectangles they are drawn in. Changes to ids, styles or
 * widths go through Layout, which rebuilds the rectangles, while a text change repaints one pane.
 * A separate map ties frames to their message bars, and through it message strings sent to a frame
 * end up in pane 0. In the idle step, command handlers reach the panes through a small adapter
 * that turns enabling, checking and text into pane styles and pane text.
 */
#include "platform/framework/status_bar.h"

#include <QWidget>
#include <algorithm>
#include <map>

#include "platform/framework/core/cmd_target.h"
#include "platform/framework/system_metrics.h"
#include "platform/framework/window_dc.h"
#include "platform/win/string_table.h"

namespace {

// The bar's measures: a gap above the panes (under the border line), a border left of the first
// pane and right of the last, a gap between panes; a pane is its width plus a sunken frame and a
// pixel of room on each side.
constexpr int kTopGap = 3;
constexpr int kBottomGap = 2;
constexpr int kLeftBorder = 2;
constexpr int kRightBorder = 2;
constexpr int kPaneGap = 3;
constexpr int kPaneFrame = 2;
// At 96 dots per inch this gives 8 * 96 / 72 = 10.67, which MulDiv rounds to a font height of 11.
constexpr int kFontPoints = 8;

// The map is built on first use, so it exists whenever a bar or frame asks for it. It does not own
// the bars; the bar's destructor takes its entries out.
std::map<const CWnd*, CStatusBar*>& messageBars() {
  static std::map<const CWnd*, CStatusBar*> bars;
  return bars;
}

// The update step's item for a pane.
class StatusCmdUI : public CCmdUI {
 public:
  explicit StatusCmdUI(CStatusBar* bar) : bar_(bar) {}
  void Enable(BOOL on) override {
    CCmdUI::Enable(on);
    SetStyleBit(SBPS_DISABLED, !on);
  }
  // Any nonzero check value pops the pane out, so the undetermined state looks the same as
  // checked.
  void SetCheck(int check) override {
    CCmdUI::SetCheck(check);
    SetStyleBit(SBPS_POPOUT, check != 0);
  }
  void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
  void SetText(const char* text) override {
    CCmdUI::SetText(text);
    const std::string t = text != nullptr ? text : "";
    const int i = static_cast<int>(m_nIndex);
    // Setting the text repaints at once, so an unchanged text is skipped to keep the idle step
    // from redrawing the pane each time.
    if (bar_->GetPaneText(i) != t) bar_->SetPaneText(i, t, TRUE);
  }

 private:
  // Reads the pane's settings and writes them back with one bit changed: style 0x0100 with bit
  // 0x0400 turned on becomes 0x0500. The write is skipped when nothing changed, because
  // SetPaneInfo lays out and repaints the whole bar.
  void SetStyleBit(UINT bit, bool on) {
    UINT id, style;
    int width;
    const int i = static_cast<int>(m_nIndex);
    bar_->GetPaneInfo(i, id, style, width);
    const UINT next = on ? style | bit : style & ~bit;
    if (next != style) bar_->SetPaneInfo(i, id, next, width);
  }
  CStatusBar* bar_;
};

}  // namespace

void CStatusBar::OnIdleUpdateCmdUI(BOOL /*disableIfNoHandler*/) {
  StatusCmdUI ui(this);
  // A pane shows its text unless a handler says otherwise; a pane without one stays enabled.
  UpdateItems(ui, GetCount(), [this](int i) { return panes_[static_cast<std::size_t>(i)].id; }, FALSE);
}

// "Open a file\nOpen" yields "Open a file". Without a line break, find returns npos and substr
// keeps the whole string.
std::string MessagePromptText(UINT stringId) {
  const std::string text = LoadStringText(stringId);
  return text.substr(0, text.find('\n'));
}

// A null bar removes the frame's entry; another bar replaces the one registered before.
void SetFrameMessageBar(CWnd* frame, CStatusBar* bar) {
  if (frame == nullptr) return;
  if (bar == nullptr) {
    messageBars().erase(frame);
  } else {
    messageBars()[frame] = bar;
  }
}

// Uses find rather than the index operator, which would add an empty entry for each frame asked
// about.
CStatusBar* GetFrameMessageBar(const CWnd* frame) {
  auto it = messageBars().find(frame);
  return it != messageBars().end() ? it->second : nullptr;
}

// A nonzero wParam wins and lParam is then ignored. The text behind lParam is copied into the
// pane, so it need only live for the duration of the call. The result is 0 in all cases, also when
// the frame has no bar.
LRESULT framework_detail::ShowMessageString(CWnd* frame, WPARAM wParam, LPARAM lParam) {
  CStatusBar* bar = GetFrameMessageBar(frame);
  if (bar == nullptr || !bar->IsCreated()) return 0;
  if (wParam != 0) {
    bar->SetMessageString(static_cast<UINT>(wParam));
  } else {
    const char* text = reinterpret_cast<const char*>(lParam);
    bar->SetMessageText(text != nullptr ? text : "");
  }
  return 0;
}

// The negative height asks for a character height instead of a line height.
CStatusBar::CStatusBar() {
  // "Liberation Sans" stands for the bar's sans face.
  font_.CreateFont(-MulDiv(kFontPoints, 96, 72), 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Liberation Sans");
}

// One bar may be registered for several frames, so the whole map is searched. The entries go
// before the window does, so no lookup finds a bar that is being torn down.
CStatusBar::~CStatusBar() {
  for (auto it = messageBars().begin(); it != messageBars().end();) {
    it = it->second == this ? messageBars().erase(it) : std::next(it);
  }
  DestroyWindow();
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
  // The bar's height depends on its font and there is no window to measure with yet, so a memory
  // DC serves. A text height of 15 gives panes of 19 and a bar of 3 + 19 + 2 = 24.
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&font_);
  TEXTMETRIC tm{};
  dc.GetTextMetrics(&tm);
  const int paneHeight = tm.tmHeight + 2 * kPaneFrame;
  if (!CreateBar(parent, style, id, kTopGap + paneHeight + kBottomGap)) return FALSE;
  if (GetFrameMessageBar(parent) == nullptr) SetFrameMessageBar(parent, this);
  // Pane 0 has to exist to hold the prompt. Panes set before the window was created are kept.
  if (panes_.empty()) panes_.push_back(Pane{});
  if (GetFrameMessageBar(parent) == this) panes_[0].text = MessagePromptText(AFX_IDS_IDLEMESSAGE);
  Layout();
  return TRUE;
}

int CStatusBar::TextWidth(const std::string& text) const {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(const_cast<CFont*>(&font_));
  return dc.GetTextExtent(text).cx;
}

// Replaces all panes. Pane 0 keeps its text only if the new first id is ID_SEPARATOR; otherwise it
// shows the string of its own id. A count of 0 leaves no panes, and messages are then dropped.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  if (count < 0 || (count > 0 && ids == nullptr)) return FALSE;
  const std::string first = panes_.empty() ? std::string() : panes_[0].text;
  panes_.clear();
  for (int i = 0; i < count; ++i) {
    Pane p;
    p.id = ids[i];
    if (p.id != ID_SEPARATOR) {
      p.text = LoadStringText(p.id);
      // Just the text's width; Layout adds the frame on both sides.
      p.width = TextWidth(p.text);
    } else if (i == 0) {
      // The message pane: it takes the room the others leave.
      p.style = SBPS_STRETCH | SBPS_NOBORDERS;
    }
    panes_.push_back(p);
  }
  // The message pane keeps its prompt.
  if (!panes_.empty() && panes_[0].id == ID_SEPARATOR) panes_[0].text = first;
  Layout();
  Invalidate(TRUE);
  return TRUE;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
  if (index < 0 || index >= GetCount()) return;
  Pane& p = panes_[static_cast<std::size_t>(index)];
  p.id = id;
  p.style = style;
  p.width = std::max(0, width);
  Layout();
  Invalidate(TRUE);
}

// An index out of range sets all three outputs to 0, so the caller never reads unset values.
void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
  if (index < 0 || index >= GetCount()) {
    id = 0;
    style = 0;
    width = 0;
    return;
  }
  const Pane& p = panes_[static_cast<std::size_t>(index)];
  id = p.id;
  style = p.style;
  width = p.width;
}

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? panes_[static_cast<std::size_t>(index)].id : 0;
}

// Returns the first match, so asking for ID_SEPARATOR finds the first separator pane.
int CStatusBar::CommandToIndex(UINT id) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (panes_[static_cast<std::size_t>(i)].id == id) return i;
  }
  return -1;
}

// The text is stored even before the window exists and then shows with the first paint. The pane's
// width does not follow the new text.
BOOL CStatusBar::SetPaneText(int index, const std::string& text, BOOL update) {
  if (index < 0 || index >= GetCount()) return FALSE;
  panes_[static_cast<std::size_t>(index)].text = text;
  if (update && IsCreated()) {
    RECT r;
    GetItemRect(index, &r);
    InvalidateRect(&r, TRUE);
    // At once: the caller may be in a long step that reads no messages.
    RunUpdate();
  }
  return TRUE;
}

std::string CStatusBar::GetPaneText(int index) const {
  return index >= 0 && index < GetCount() ? panes_[static_cast<std::size_t>(index)].text : std::string();
}

void CStatusBar::GetItemRect(int index, RECT* rect) const {
  if (index < 0 || index >= static_cast<int>(rects_.size())) {
    SetRectEmpty(rect);
    return;
  }
  *rect = rects_[static_cast<std::size_t>(index)];
}

void CStatusBar::SetMessageString(UINT stringId) { SetMessageText(MessagePromptText(stringId)); }

void CStatusBar::SetMessageText(const std::string& text) {
  if (panes_.empty()) return;
  SetPaneText(0, text, TRUE);
}

// With a client width of 300 and panes of width 0 (stretch), 40 and 30, the borders, frames and
// gaps bring the used width to 92, leaving 208. The panes then span x 2 to 214, 217 to 261 and 264
// to 298, which leaves the right border of 2.
void CStatusBar::Layout() {
  // Resized before the early return, so there is a rectangle for each pane even without a window;
  // OnPaint indexes both lists with the same number.
  rects_.assign(panes_.size(), RECT{0, 0, 0, 0});
  if (!IsCreated()) return;
  RECT client;
  GetClientRect(&client);
  const int top = kTopGap;
  const int bottom = std::max(top, static_cast<int>(client.bottom) - kBottomGap);
  int used = kLeftBorder + kRightBorder;
  for (const Pane& p : panes_) used += p.width + 2 * kPaneFrame;
  used += kPaneGap * std::max(0, GetCount() - 1);
  // The first stretch pane takes the room left over.
  int extra = std::max(0, static_cast<int>(client.right) - used);
  int x = kLeftBorder;
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    int w = panes_[i].width + 2 * kPaneFrame;
    if ((panes_[i].style & SBPS_STRETCH) && extra > 0) {
      w += extra;
      // Spent here, so later stretch panes keep their plain width.
      extra = 0;
    }
    RECT r{x, top, x + w, bottom};
    // Panes past the right edge are cut there; a pane wholly past it has no rectangle.
    if (r.left >= client.right) {
      SetRectEmpty(&r);
    } else {
      r.right = std::min(r.right, client.right);
    }
    rects_[i] = r;
    x += w + kPaneGap;
  }
}

void CStatusBar::OnSize(UINT type, int cx, int cy) {
  CControlBar::OnSize(type, cx, cy);
  Layout();
}

void CStatusBar::OnPaint() {
  CPaintDC dc(this);
  DrawBarBackground(&dc);
  dc.SelectObject(&font_);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    const RECT& r = rects_[i];
    if (IsRectEmpty(&r)) continue;
    const Pane& p = panes_[i];
    if (!(p.style & SBPS_NOBORDERS)) {
      // Popped-out and sunken panes differ just in which edge colour goes to the top left.
      const bool popOut = (p.style & SBPS_POPOUT) != 0;
      dc.Draw3dRect(&r, GetSysColor(popOut ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW),
                    GetSysColor(popOut ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
    }
    // A disabled pane keeps its frame and loses its text.
    if ((p.style & SBPS_DISABLED) || p.text.empty()) continue;
    RECT inner = r;
    InflateRect(&inner, -kPaneFrame, -1);
    dc.DrawText(p.text, &inner, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}
