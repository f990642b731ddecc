// The toolbar: a row of 24 x 22 buttons with 16 x 15 pictures from one image strip, and 8-pixel
// separators, along the top of a frame. A press on an enabled button captures the mouse and
// shows the button's prompt in the frame's message bar; the release over the same button sends
// WM_COMMAND(id) to the owner frame, a release elsewhere sends nothing and shows the idle prompt.
// The idle step updates each button's state through its command's update handlers.
#pragma once

#include <vector>

#include "platform/framework/control_bar.h"
#include "platform/gdi/gdi_objects.h"

// Button styles.
constexpr UINT TBBS_BUTTON = 0x0000;
constexpr UINT TBBS_SEPARATOR = 0x0001;
constexpr UINT TBBS_CHECKBOX = 0x0002;
constexpr UINT TBBS_CHECKED = 0x0100;
constexpr UINT TBBS_INDETERMINATE = 0x0200;
constexpr UINT TBBS_DISABLED = 0x0400;
constexpr UINT TBBS_PRESSED = 0x0800;

class CToolBar : public CControlBar {
 public:
  // The measures of the bar.
  static constexpr int kButtonWidth = 24;
  static constexpr int kButtonHeight = 22;
  static constexpr int kImageWidth = 16;
  static constexpr int kImageHeight = 15;
  static constexpr int kSeparatorWidth = 8;
  static constexpr int kLeftBorder = 6;
  static constexpr int kTopBorder = 2;
  static constexpr int kBottomBorder = 2;

  CToolBar() = default;
  ~CToolBar() override;

  virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
  // The image strip (a bitmap of 16 x 15 pictures side by side); FALSE when it does not load.
  BOOL LoadBitmap(UINT resourceId);
  BOOL LoadBitmap(const char* resourceName);
  // One entry per id: 0 is a separator; the buttons take the pictures in order.
  BOOL SetButtons(const UINT* ids, int count);
  int GetCount() const { return static_cast<int>(items_.size()); }

  UINT GetItemID(int index) const;
  void GetItemRect(int index, RECT* rect) const;
  int CommandToIndex(UINT id) const;
  UINT GetButtonStyle(int index) const;
  void SetButtonStyle(int index, UINT style);
  // The button under the point (client coordinates); -1 on a separator or empty space.
  int HitTest(POINT point) const;
  // Whether a button is held down by the mouse now.
  bool IsButtonHeld() const { return tracking_ >= 0; }

 protected:
  void OnPaint() override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override { OnLButtonDown(flags, point); }
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnIdleUpdateCmdUI(BOOL disableIfNoHandler) override;
  // The frame that hears the bar's commands and shows its prompts (the parent).
  CWnd* GetOwnerFrame() const { return GetParent(); }

 private:
  struct Item {
    UINT id = 0;
    UINT style = TBBS_BUTTON;
    int image = -1;
  };
  void DrawButton(class CDC& dc, const Item& item, const RECT& r) const;
  void InvalidateButton(int index);
  void Layout();

  std::vector<Item> items_;
  std::vector<RECT> rects_;
  CBitmap strip_;
  int tracking_ = -1;
};
