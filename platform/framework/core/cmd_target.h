// Objects that take commands. A command target keeps a map from command ids to handlers and a
// map from command ids to update handlers (which say whether a command is enabled, checked or
// marked). Windows, documents and the application are command targets; a frame routes a command
// and its update request along its chain of targets (see CFrameWnd::OnCmdMsg). No window system
// is needed here.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

// The root of the framework's classes: objects recognised by their run-time class
// (dynamic_cast) when they travel as a CObject*, as a view's update hint does.
class CObject {
 public:
  CObject() = default;
  virtual ~CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// A growable array of 16-bit words.
class CWordArray : public CObject {
 public:
  int GetSize() const { return static_cast<int>(words_.size()); }
  int GetUpperBound() const { return GetSize() - 1; }
  // Grows with zeros or shrinks.
  void SetSize(int size) { words_.resize(size < 0 ? 0 : static_cast<std::size_t>(size)); }
  void RemoveAll() { words_.clear(); }
  WORD GetAt(int index) const { return words_.at(static_cast<std::size_t>(index)); }
  void SetAt(int index, WORD value) { words_.at(static_cast<std::size_t>(index)) = value; }
  // Sets the element, growing the array when index lies past its end.
  void SetAtGrow(int index, WORD value);
  WORD& ElementAt(int index) { return words_.at(static_cast<std::size_t>(index)); }
  WORD operator[](int index) const { return GetAt(index); }
  WORD& operator[](int index) { return ElementAt(index); }
  // The index of the new element.
  int Add(WORD value);
  void InsertAt(int index, WORD value, int count = 1);
  void RemoveAt(int index, int count = 1);
  const WORD* GetData() const { return words_.data(); }
  WORD* GetData() { return words_.data(); }

 private:
  std::vector<WORD> words_;
};

// The notification codes of OnCmdMsg.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

class CCmdTarget;
class CCmdUI;

// Given to OnCmdMsg with CN_COMMAND, it asks whether a handler exists without running it; the
// target that has it is filled in.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget = nullptr;
};

class CCmdTarget : public CObject {
 public:
  CCmdTarget() = default;
  ~CCmdTarget() override = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Entries of the object's command map. A later entry for the same id replaces an earlier one;
  // single ids are looked up before ranges, ranges in the order they were mapped.
  void MapCommand(UINT id, std::function<void()> handler);
  void MapCommandRange(UINT first, UINT last, std::function<void(UINT id)> handler);
  void MapUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> handler);
  void MapUpdateCommandUIRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler);
  // The same with member functions of a derived class.
  template <class T>
  void MapCommand(UINT id, void (T::*handler)()) {
    T* self = static_cast<T*>(this);
    MapCommand(id, [self, handler] { (self->*handler)(); });
  }
  template <class T>
  void MapUpdateCommandUI(UINT id, void (T::*handler)(CCmdUI*)) {
    T* self = static_cast<T*>(this);
    MapUpdateCommandUI(id, [self, handler](CCmdUI* ui) { (self->*handler)(ui); });
  }

  // Looks the command up in this object's map (a routing target extends it to its chain).
  // CN_COMMAND: runs the handler (extra unused), or, with info given, only reports that one
  // exists. CN_UPDATE_COMMAND_UI: extra is the CCmdUI*; runs the update handler; a handler that
  // calls ContinueRouting counts as not found, so the route goes on. TRUE when found.
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info);

  // Whether this object's own map has a handler (or an update handler) for the id.
  bool HasCommandHandler(UINT id) const;
  bool HasUpdateHandler(UINT id) const;

 private:
  struct Range {
    UINT first;
    UINT last;
    std::function<void(UINT)> handler;
  };
  struct UpdateRange {
    UINT first;
    UINT last;
    std::function<void(CCmdUI*)> handler;
  };
  const std::function<void(UINT)>* FindCommand(UINT id, std::function<void(UINT)>& single) const;
  const std::function<void(CCmdUI*)>* FindUpdate(UINT id) const;

  std::map<UINT, std::function<void()>> commands_;
  std::vector<Range> commandRanges_;
  std::map<UINT, std::function<void(CCmdUI*)>> updates_;
  std::vector<UpdateRange> updateRanges_;
};

// The user-interface item of one command being updated: a menu item, a toolbar button, a status
// pane. The base records what the update handler said; the kinds of item derive and apply it.
class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;
  CCmdUI(const CCmdUI&) = default;
  CCmdUI& operator=(const CCmdUI&) = default;

  virtual void Enable(BOOL on = TRUE);
  // 0 unchecked, 1 checked, 2 indeterminate.
  virtual void SetCheck(int check = 1);
  // A radio mark (a round check).
  virtual void SetRadio(BOOL on = TRUE);
  virtual void SetText(const char* text);
  // Lets the next target of the route update the item as well (the handler does not decide).
  void ContinueRouting() { m_bContinueRouting = TRUE; }

  // The update step of the item against a target (and its route): the first update handler
  // decides; with none, an item whose command has a handler is enabled and, when
  // disableIfNoHandler, one without is disabled. TRUE when an update handler ran.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

  UINT m_nID = 0;
  UINT m_nIndex = 0;     // the item's index in its menu or bar
  UINT m_nIndexMax = 0;  // the count of items there
  void* m_pMenu = nullptr;   // the CMenu of a menu item
  void* m_pOther = nullptr;  // the window of a bar's item

  // What the handlers said (set by the base versions of the calls above).
  BOOL m_bEnabled = TRUE;
  int m_nCheck = 0;
  BOOL m_bRadio = FALSE;
  bool m_bTextSet = false;
  std::string m_strText;

  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
};

// Runs the update step of command id against target: whether the command is enabled now. A
// command from a menu, an accelerator or a toolbar button runs only when this says TRUE.
bool IsCommandEnabled(CCmdTarget* target, UINT id);
