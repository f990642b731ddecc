// The base of our windows: a Qt widget that shows a persistent backing image. Painting happens in
// the update step of the framework's queue (the window's paint handler for its invalid region,
// drawn into the backing image); Qt's paint event only copies the image to the screen. Qt events
// become the handlers below.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QRegion>

#include "platform/framework/core/cmd_target.h"
#include "platform/framework/messages.h"
#include "platform/gdi/gdi_defs.h"

class QWidget;
class CDC;
namespace framework_detail {
struct WindowScrollBars;
}  // namespace framework_detail

// Scroll bars of a window (WS_HSCROLL, WS_VSCROLL) and their messages.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_ENDSCROLL = 8;
constexpr UINT ESB_ENABLE_BOTH = 0;
constexpr UINT ESB_DISABLE_BOTH = 3;

// Styles of Create.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// ShowWindow.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// WM_SIZE types.
constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;

// What Create passes to PreCreateWindow (which may change it) and to OnCreate.
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  CWnd* hwndParent = nullptr;
  UINT id = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;
  DWORD dwExStyle = 0;
  std::string lpszName;
  std::string lpszClass;
};

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // A window of our own: a child of parent (WS_CHILD, rect in the parent's client coordinates) or
  // a top-level one (rect in screen coordinates, rect giving the client area).
  // PreCreateWindow may change the request (FALSE: nothing is made); WM_CREATE (OnCreate) comes
  // when the window exists, before it shows: -1 destroys it and Create returns FALSE.
  BOOL Create(const std::string& title, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0,
              void* createParams = nullptr);
  // Create with a class of AfxRegisterWndClass (nullptr or "": none): its cursor shows over the
  // window unless OnSetCursor sets one, its brush erases (none: no erasing), its icon shows
  // while a frame of the class is minimized.
  BOOL CreateEx(DWORD exStyle, const char* className, const std::string& title, DWORD style, const RECT& rect,
                CWnd* parent, UINT id = 0, void* createParams = nullptr);
  HCURSOR ClassCursor() const { return classCursor_; }
  HICON ClassIcon() const { return classIcon_; }
  BOOL DestroyWindow();
  // This window when it exists, else nullptr.
  CWnd* GetSafeHwnd() const;
  bool IsCreated() const { return widget_ != nullptr; }
  QWidget* GetWidget() const { return widget_; }
  // The widget of the client area (the outer widget unless the window is a container).
  QWidget* ClientWidget() const { return client_ != nullptr ? client_ : widget_; }

  CWnd* GetParent() const { return parent_; }
  // The frame window this window lies in (nullptr when none): the nearest ancestor that is one.
  class CFrameWnd* GetParentFrame() const;
  // The top-level frame of the window (the main frame for windows inside MDI children).
  class CFrameWnd* GetTopLevelFrame() const;
  // GW_CHILD: the top child in the z-order; GW_HWNDNEXT: the sibling below this one.
  CWnd* GetWindow(UINT cmd) const;
  // The window's children in the order they were made.
  const std::vector<CWnd*>& Children() const { return children_; }
  int GetDlgCtrlID() const { return id_; }
  void SetDlgCtrlID(int id) { id_ = id; }
  // The child window of the id (nullptr when there is none).
  CWnd* GetDlgItem(int id) const;
  // Whether other is this window or lies inside it.
  bool IsSelfOrDescendant(const CWnd* other) const;

  virtual BOOL ShowWindow(int show);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;

  void SetWindowText(const std::string& text);
  std::string GetWindowText() const;
  // Copies at most maxCount - 1 bytes and a terminator; the count copied.
  int GetWindowText(char* buffer, int maxCount) const;
  int GetWindowTextLength() const;

  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
  // insertAfter: &wndTop, &wndBottom, &wndTopMost, &wndNoTopMost or a window to lie below
  // (SWP_NOZORDER keeps the order); SWP_NOACTIVATE shows without taking activation or focus.
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  static const CWnd wndTop;
  static const CWnd wndBottom;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;
  // The styles the window was made with.
  DWORD GetStyle() const { return style_; }
  void GetClientRect(RECT* rect) const;
  // In screen coordinates. Top-level windows have no frame of their own here: the window
  // rectangle is the frame Qt reports.
  void GetWindowRect(RECT* rect) const;
  void ClientToScreen(POINT* point) const;
  void ClientToScreen(RECT* rect) const;
  void ScreenToClient(POINT* point) const;
  void ScreenToClient(RECT* rect) const;
  // Centres the window on alternate, else on its parent, else on the desktop.
  void CenterWindow(CWnd* alternate = nullptr);
  static CWnd* GetDesktopWindow();

  CWnd* SetFocus();
  static CWnd* GetFocus();
  CWnd* SetCapture();
  static CWnd* GetCapture();

  // Invalidation collects a region; the update step erases it (when asked) with the background
  // and calls OnPaint clipped to it.
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
  void ValidateRect(const RECT* rect);
  BOOL GetUpdateRect(RECT* rect, BOOL erase = FALSE) const;
  // Runs the update step now when the window is invalid.
  void UpdateWindow();
  // The update step (the framework's WM_PAINT): validates, erases, calls OnPaint, shows the image.
  void RunUpdate();
  // The region the running paint handler may draw in (empty outside the update step).
  const QRegion& PaintRegion() const { return paintRegion_; }
  bool HasInvalidRegion() const { return !invalid_.isEmpty(); }
  // Whether the window's paints come while it is hidden (a minimized frame that paints its icon).
  virtual bool PaintsWhileHidden() const { return false; }

  // The backing image (Format_RGB32, the size of the client area) and its background colour.
  QImage* BackingImage() { return &backing_; }
  COLORREF GetBackgroundColor() const { return background_; }
  void SetBackgroundColor(COLORREF color);
  // Whether the update step's erasing fills with the background colour (a window class without
  // a brush erases nothing).
  void SetHasBackground(bool has) { hasBackground_ = has; }
  bool HasBackground() const { return hasBackground_; }
  // Whether the window takes files dropped on it (WM_DROPFILES); others refuse the drag.
  void DragAcceptFiles(BOOL accept = TRUE);
  bool AcceptsDroppedFiles() const { return acceptsFiles_; }
  // Shows what was drawn into the backing image (the part given, or all) without a paint.
  void ShowBackingImage(const RECT* rect = nullptr);

  // A device context over the client area for drawing outside a paint (drag feedback, progress
  // bars); what it draws shows on the screen as the queue is read and when it is released.
  CDC* GetDC();
  // A context over the whole window from its top-left (a child frame: its non-client image).
  virtual CDC* GetWindowDC() { return GetDC(); }
  // 1 when the context was this window's.
  virtual int ReleaseDC(CDC* dc);
  // Whether a device context of the window is out (its drawing is shown as the queue is read).
  bool HasLiveDCs() const { return liveDCs_ > 0; }

  // A message box owned by this window (the program's name as caption when none is given).
  int MessageBox(const std::string& text, const std::string& caption = std::string(), UINT flags = 0);
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  UINT SetTimer(UINT id, UINT elapse);
  BOOL KillTimer(UINT id);

  // The window's own scroll bars (WS_HSCROLL, WS_VSCROLL), outside its client area: a bar with
  // an empty range hides and the client grows. Positions are 16-bit. The thumb moves only when
  // the program sets it; the user's actions become WM_HSCROLL / WM_VSCROLL (wParam: the code in
  // the low word, the position in the high word). A window whose bars are controls of another
  // window (GetScrollBarCtrl) passes the calls on to them.
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
  int GetScrollPos(int bar) const;
  void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
  void GetScrollRange(int bar, int* minPos, int* maxPos) const;
  void ShowScrollBar(int bar, BOOL show = TRUE);
  BOOL EnableScrollBar(int bar, UINT arrows = ESB_ENABLE_BOTH);
  // The scroll bar control that stands for the window's bar (nullptr: its own).
  virtual class CScrollBar* GetScrollBarCtrl(int /*bar*/) const { return nullptr; }
  // Moves the client's pixels (within rect, or all with the children) and invalidates what was
  // uncovered.
  void ScrollWindow(int dx, int dy, const RECT* rect = nullptr, const RECT* clip = nullptr);
  // The Qt scroll bar of the window's own bar (nullptr when it has none).
  class QScrollBar* ScrollBarWidget(int bar) const;

  // The message handler: the On... handlers below are called from here.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // TRUE when the message was handled before it is dispatched.
  virtual BOOL PreTranslateMessage(MSG* msg);

 protected:
  virtual BOOL PreCreateWindow(CREATESTRUCT& /*cs*/) { return TRUE; }
  // Makes the Qt side of the window Create asks for (the default: a widget with the backing
  // image, a child of the parent's client widget for WS_CHILD). false: nothing was made.
  virtual bool MakeWidgets(CREATESTRUCT& cs);
  virtual int OnCreate(CREATESTRUCT* /*cs*/) { return 0; }
  // After the window is gone (WM_NCDESTROY): a window that owns itself deletes itself here.
  virtual void PostNcDestroy() {}
  virtual void OnPaint() {}
  virtual void OnTimer(UINT /*id*/) {}
  virtual void OnKeyDown(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) {}
  virtual void OnKeyUp(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) {}
  virtual void OnChar(UINT /*ch*/, UINT /*repeat*/, UINT /*flags*/) {}
  // Keys pressed with Alt.
  virtual void OnSysKeyDown(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) {}
  virtual void OnSysKeyUp(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) {}
  virtual void OnLButtonDown(UINT /*flags*/, POINT /*point*/) {}
  virtual void OnLButtonUp(UINT /*flags*/, POINT /*point*/) {}
  virtual void OnLButtonDblClk(UINT /*flags*/, POINT /*point*/) {}
  virtual void OnRButtonDown(UINT /*flags*/, POINT /*point*/) {}
  virtual void OnRButtonUp(UINT /*flags*/, POINT /*point*/) {}
  virtual void OnRButtonDblClk(UINT /*flags*/, POINT /*point*/) {}
  virtual void OnMouseMove(UINT /*flags*/, POINT /*point*/) {}
  // A press on the window is about to arrive: MA_ACTIVATE (the default asks the parent first:
  // a non-zero answer of it stands).
  virtual int OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message);
  // Keyboard focus: the window that had it, the window that takes it (nullptr: none of ours).
  virtual void OnSetFocus(CWnd* /*oldWindow*/) {}
  virtual void OnKillFocus(CWnd* /*newWindow*/) {}
  // The non-client area: its painting (WM_NCPAINT) and presses outside the client (hit codes
  // HTCAPTION, HTSYSMENU, ..., screen points). The press defaults hand the press to the window
  // system (a move, a size, a button); a handler that does not call them keeps it from there.
  virtual void OnNcPaint() {}
  virtual void OnNcLButtonDown(UINT hitTest, POINT point);
  virtual void OnNcLButtonDblClk(UINT hitTest, POINT point);
  virtual void OnNcRButtonDown(UINT hitTest, POINT point);
  virtual void OnNcLButtonUp(UINT /*hitTest*/, POINT /*point*/) {}
  // TRUE when the handler set the cursor; otherwise the arrow is shown.
  virtual BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  virtual void OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) {}
  // bar: the scroll bar control, nullptr for the window's own bars.
  virtual void OnHScroll(UINT /*code*/, UINT /*pos*/, CWnd* /*bar*/) {}
  virtual void OnVScroll(UINT /*code*/, UINT /*pos*/, CWnd* /*bar*/) {}
  virtual void OnClose() { DestroyWindow(); }
  virtual void OnDestroy() {}
  // WM_ERASEBKGND, first in the update step: TRUE when the background was erased. The default
  // fills what is painted with the window's background (nothing for a window without one).
  virtual BOOL OnEraseBkgnd(CDC* dc);
  // WM_CTLCOLOR: the brush a control (or the dialog itself, CTLCOLOR_DLG) is drawn with, its text
  // colours set in dc; 0 for the standard look.
  virtual HBRUSH OnCtlColor(CDC* /*dc*/, CWnd* /*window*/, UINT /*ctlColor*/) { return 0; }
  // WM_DROPFILES (for a window that accepts dropped files): the drop's handle.
  virtual void OnDropFiles(HDROP /*drop*/) {}
  // WM_COMMAND: TRUE when handled. lParam is 0 for a menu item (notification 0), an accelerator
  // (notification 1) and a toolbar button (0), and the control (reinterpret_cast of its CWnd*)
  // for a control's notification. The default runs the command through OnCmdMsg; a menu item's,
  // accelerator's or toolbar button's command runs only when its update step enables it now.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // WM_IDLEUPDATECMDUI, sent by the application's idle step to every window: bars and frames
  // update their items' states here (see CCmdUI::DoUpdate).
  virtual void OnIdleUpdateCmdUI(BOOL /*disableIfNoHandler*/) {}

  // This object takes over the window of other (which is left without one): the widget, the
  // parent and id, the place among the parent's children and in the window list.
  void TakeOverWindow(CWnd* other);
  // Makes the Qt side of a window: the widget that shows the backing image. Dialogs and
  // controls use it too.
  void Attach(QWidget* widget, CWnd* parent, int id);
  // Called when the client area changed size.
  void ResizeBacking(int width, int height);
  // Where a window's text lives: the caption of a top-level window, a control's own text.
  virtual void SetNativeText(const std::string& text);
  virtual std::string NativeText() const;
  // Whether the window draws through a backing image (controls are drawn by Qt).
  bool hasBacking_ = true;
  // Windows whose outer widget is a container (a frame with its menu bar, an MDI sub-window):
  // the widget holding the client area (its backing image, its child windows, its input).
  void SetClientWidget(QWidget* client);
  // The outer widget is deleted with the window even when Qt gave it a parent.
  bool ownsWidget_ = false;

 private:
  friend class WindowWidget;
  friend class CPaintDC;
  friend class CClientDC;
  void Detach();

  QWidget* widget_ = nullptr;
  QWidget* client_ = nullptr;
  HCURSOR classCursor_ = nullptr;
  HICON classIcon_ = nullptr;
  std::shared_ptr<framework_detail::WindowScrollBars> scrollBars_;
  friend struct framework_detail::WindowScrollBars;
  bool MakeScrolledWidgets(CREATESTRUCT& cs);
  CWnd* parent_ = nullptr;
  std::vector<CWnd*> children_;
  int id_ = 0;
  std::string text_;
  QImage backing_;
  QRegion invalid_;
  bool eraseInvalid_ = false;
  QRegion paintRegion_;
  COLORREF background_ = 0x00FFFFFF;
  bool hasBackground_ = true;
  DWORD style_ = 0;
  bool acceptsFiles_ = false;
  bool destroying_ = false;
  int liveDCs_ = 0;
  std::vector<CDC*> dcs_;
};

// A window class: its name (kept for the run); the same arguments give the same name.
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = 0, HICON icon = nullptr);

// The screen's size (SM_CXSCREEN, SM_CYSCREEN); the other measures are in system_metrics.h; 0
// for an unknown index.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);

namespace framework_detail {
// Qt's window flags for a top-level window's styles (frameless without a caption).
void ApplyTopLevelStyle(QWidget* widget, DWORD style);
// Shows the window above the program's windows without activation, focus or a task-bar entry.
void ShowWithoutActivating(QWidget* widget);
void PlaceInZOrder(QWidget* widget, const CWnd* insertAfter);
}  // namespace framework_detail

// The same as the members, for code that holds window pointers.
CWnd* GetDesktopWindow();
BOOL ReleaseCapture();

// Every live window, in the order it was made (the queue looks for invalid ones in it).
const std::vector<CWnd*>& AllWindows();
// The window whose Qt widget is given, or whose widget contains it.
CWnd* WindowFromWidget(const QWidget* widget);
