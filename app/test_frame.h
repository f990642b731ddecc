// The child frame of every timeline window: its client is a dynamic splitter of up to two rows,
// each pane a view of the template's view class on the same document.
#pragma once

#include "platform/framework/mdi.h"
#include "platform/framework/splitter.h"

constexpr UINT kTestFrameFirstPane = 59648;

class CTestFrame : public CMDIChildWnd {
 public:
  CTestFrame() = default;
  // The timeline window is gone: the next New or Open Timeline finds none open.
  ~CTestFrame() override;

  CSplitterWnd& Splitter() { return splitter_; }

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  // The splitter's result: a frame whose splitter could not be made fails to open.
  BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context) override;

 private:
  CSplitterWnd splitter_;
};
