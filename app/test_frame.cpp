/*
 * Fills a timeline window with a splitter and clears the shared timelineOpen mark when the frame
 * is destroyed.
 */
#include "app/test_frame.h"

#include "model/app_state.h"

CTestFrame::~CTestFrame() { App().timelineOpen = 0; }

BOOL CTestFrame::PreCreateWindow(CREATESTRUCT& cs) { return CMDIChildWnd::PreCreateWindow(cs); }

BOOL CTestFrame::OnCreateClient(CREATESTRUCT* /*cs*/, CCreateContext* context) {
  return splitter_.Create(this, 2, 1, SIZE{10, 10}, context,
                          WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT, kTestFrameFirstPane);
}
