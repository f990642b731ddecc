// Multiple-document frames. The MDI frame's client is a QMdiArea, which keeps activation,
// z-order, moving, sizing and maximizing; placement, tiling and cascading follow the older
// system's rules. A child frame is a QMdiSubWindow holding the frame's client.
#pragma once

#include "platform/framework/frame.h"

class QMdiArea;
class QMdiSubWindow;
class CMDIChildWnd;

// A window's placement: how it shows, where its icon stands, where it stands maximized and its
// normal rectangle (child frames: in the MDI client's coordinates).
constexpr UINT WPF_SETMINPOSITION = 0x0001;
struct WINDOWPLACEMENT {
  UINT length = sizeof(WINDOWPLACEMENT);
  UINT flags = 0;
  UINT showCmd = 0;
  POINT ptMinPosition{-1, -1};
  POINT ptMaxPosition{-1, -1};
  RECT rcNormalPosition{0, 0, 0, 0};
};

// GetWindow.
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_CHILD = 5;
// MDITile.
constexpr UINT MDITILE_VERTICAL = 0x0000;
constexpr UINT MDITILE_HORIZONTAL = 0x0001;

// The client window of an MDI frame: its children are the child frames. It belongs to itself.
class CMDIClientWnd : public CWnd {
 public:
  CMDIClientWnd() { hasBacking_ = false; }
  QMdiArea* Area() const;

 protected:
  bool MakeWidgets(CREATESTRUCT& cs) override;
  void PostNcDestroy() override { delete this; }
};

class CMDIFrameWnd : public CFrameWnd {
 public:
  CMDIFrameWnd();

  // The active child (nullptr: none); maximized: whether it is maximized.
  CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
  void MDIActivate(CWnd* child);
  void MDINext();
  void MDIMaximize(CWnd* child);
  void MDIRestore(CWnd* child);
  void MDITile(UINT how = MDITILE_VERTICAL);
  void MDICascade();
  void MDIIconArrange();
  // The top-left of the next free icon cell, from the bottom left.
  POINT NextIconCell(const CWnd* except = nullptr) const;
  CMDIClientWnd* GetMDIClient() const { return client_; }
  // The child frames, top of the z-order first.
  std::vector<CMDIChildWnd*> ChildrenInZOrder() const;

  CFrameWnd* GetActiveFrame() override;
  CDocument* GetActiveDocument() override;
  // The active child's accelerators come before the frame's own, also for keys of the frame's
  // own windows outside the child.
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override;

  // The rectangle a new child takes, in the client's coordinates.
  RECT NewChildRect() const;
  // The step of the placement: caption height + frame width - 1 of a child.
  int PlacementStep() const;

 protected:
  BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context) override;
  void PreparePopup(CMenu* popup) override;
  // The active child changed: the menu follows its template's (the frame's own without one).
  virtual void OnActiveChildChanged();
  void OnUpdateFrameTitle(BOOL addToTitle) override;

  CMDIClientWnd* client_ = nullptr;
  CMDIChildWnd* lastActive_ = nullptr;
  friend class CMDIChildWnd;
  friend class CMDIClientWnd;
};

class CMDIChildWnd : public CFrameWnd {
 public:
  CMDIChildWnd();

  // A child of the MDI frame parent (nullptr: the main window); rect nullptr: the next place.
  BOOL Create(const std::string& title, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, const RECT* rect = nullptr,
              CMDIFrameWnd* parent = nullptr, CCreateContext* context = nullptr);
  BOOL LoadFrame(UINT id, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                 CCreateContext* context = nullptr) override;

  CMDIFrameWnd* GetMDIFrame() const;
  void MDIActivate();
  void MDIMaximize();
  void MDIRestore();
  QMdiSubWindow* SubWindow() const;
  BOOL IsIconic() const;
  BOOL IsZoomed() const;
  // Minimized children are icons of ours in the MDI client (the sub-window hides): the frame's
  // icon, or, for a frame without one, its own painting into a 32 x 32 client.
  BOOL ShowWindow(int show) override;
  void MDIMinimize();
  // The icon window while minimized (nullptr otherwise).
  CWnd* IconWindow() const { return icon_; }
  // A minimized frame without a class icon paints its icon (its 32 x 32 client).
  bool PaintsWhileHidden() const override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const;
  // The non-client image (the whole sub-window, from its top-left): WM_NCPAINT's default fills it
  // with Qt's border and title bar; what the program draws on it shows over Qt's decoration.
  CDC* GetWindowDC() override;
  int ReleaseDC(CDC* dc) override;
  const QImage& NonClientImage() const { return ncImage_; }
  // The hit code of a point of the sub-window (its coordinates).
  UINT NonClientHitTest(QPoint point) const;
  BOOL SetWindowPlacement(const WINDOWPLACEMENT* placement);

  void ActivateFrame(int cmdShow = -1) override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  // The menu shown while the child is active (its template's).
  CMenu* m_pMenuShared = nullptr;

 protected:
  bool MakeWidgets(CREATESTRUCT& cs) override;
  CFrameWnd* MenuFrame() override;
  int OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message) override;
  void OnDestroy() override;
  void SetNativeText(const std::string& text) override;
  void OnNcPaint() override;
  friend class CMDIFrameWnd;
  friend class NonClientFilter;
  friend class MinimizedIcon;

 private:
  void restoreFromIcon();
  CWnd* icon_ = nullptr;
  POINT iconPos_{-1, -1};
  POINT maxPos_{-1, -1};
  QRect normal_;
  // Non-client painting.
  void postNcPaint();
  void showNcOverlay();
  QImage ncImage_;
  QImage ncBase_;
  QImage ncOverlay_;
  QWidget* overlay_ = nullptr;
  std::vector<CDC*> ncDCs_;
  bool ncPaintPosted_ = false;
};

namespace framework_detail {
// The n-th window of GetWindow (see CWnd::GetWindow).
CWnd* WindowInZOrder(const CWnd* parent, const CWnd* after);
}  // namespace framework_detail
