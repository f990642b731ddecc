// Control bars: windows of ours along the top or bottom edge of a frame's client area (the
// toolbar, the status bar). A frame's layout places its visible bars with RepositionBars and puts
// its client window in what is left.
#pragma once

#include <functional>
#include <string>

#include "platform/framework/core/command_ids.h"  // AFX_IDW_TOOLBAR, AFX_IDW_STATUS_BAR
#include "platform/framework/window.h"

// Bar styles (the low word beside the window styles).
constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;


class CCmdUI;

class CControlBar : public CWnd {
 public:
  DWORD GetBarStyle() const { return barStyle_; }
  void SetBarStyle(DWORD style) { barStyle_ = style; }
  bool IsBottomBar() const { return (barStyle_ & CBRS_ALIGN_BOTTOM) != 0; }
  // The bar's height; it takes the width of its frame.
  int GetBarHeight() const { return height_; }

 protected:
  // Makes the bar a visible (with WS_VISIBLE) child of parent of the given height, placed at its
  // edge; the frame's layout moves it later.
  BOOL CreateBar(CWnd* parent, DWORD style, UINT id, int height);
  void SetBarHeight(int height) { height_ = height; }
  void OnSize(UINT type, int cx, int cy) override;
  // The bar's background and its border lines (CBRS_BORDER_TOP / _BOTTOM).
  void DrawBarBackground(class CDC* dc);
  // The idle step of a visible bar: each of its count items with an id (idAt gives 0 for one
  // without) runs the update step through ui against the owner frame (the parent).
  void UpdateItems(CCmdUI& ui, int count, const std::function<UINT(int)>& idAt, BOOL disableIfNoHandler);

 private:
  DWORD barStyle_ = 0;
  int height_ = 0;
};

// Places the visible control bars among parent's children along the client rectangle's edges: top
// bars downwards from the top, bottom bars upwards from the bottom, each the client's width. On
// return `rest` (when given) holds what is left for the client window.
void RepositionBars(CWnd* parent, RECT* rest = nullptr);
