/*
 * Finds and runs the handlers of command ids, and derives from them the state of user-interface
 * items. OnCmdMsg is the way in for commands and update requests alike; it searches single ids
 * before ranges. CCmdUI::DoUpdate sends it up to two messages: one to run the update handler,
 * then, if the enabled state was left alone, one asking whether a command handler exists.
 * IsCommandEnabled does the same with a temporary item. The word array stands apart from this.
 */
#include "platform/framework/core/cmd_target.h"

#include <algorithm>
#include <stdexcept>

void CWordArray::SetAtGrow(int index, WORD value) {
  if (index < 0) throw std::out_of_range("CWordArray index");
  // The gap is filled with zeros: with 2 words, index 5 resizes to 6, and words 2 to 4 become 0.
  if (static_cast<std::size_t>(index) >= words_.size()) words_.resize(static_cast<std::size_t>(index) + 1);
  words_[static_cast<std::size_t>(index)] = value;
}

int CWordArray::Add(WORD value) {
  words_.push_back(value);
  return GetUpperBound();
}

void CWordArray::InsertAt(int index, WORD value, int count) {
  if (count <= 0) return;
  if (index < 0) throw std::out_of_range("CWordArray index");
  // Padding with zeros first keeps the insert position within the vector: 2 words, index 4 and
  // count 3 end as 7 words.
  if (static_cast<std::size_t>(index) > words_.size()) words_.resize(static_cast<std::size_t>(index));
  words_.insert(words_.begin() + index, static_cast<std::size_t>(count), value);
}

void CWordArray::RemoveAt(int index, int count) {
  if (count <= 0) return;
  // Adding as size_t keeps a large index plus count from overflowing int. A range that runs partly
  // past the end throws before anything is removed.
  if (index < 0 || static_cast<std::size_t>(index) + static_cast<std::size_t>(count) > words_.size()) {
    throw std::out_of_range("CWordArray index");
  }
  words_.erase(words_.begin() + index, words_.begin() + index + count);
}

void CCmdTarget::MapCommand(UINT id, std::function<void()> handler) { commands_[id] = std::move(handler); }

void CCmdTarget::MapCommandRange(UINT first, UINT last, std::function<void(UINT)> handler) {
  commandRanges_.push_back({first, last, std::move(handler)});
}

void CCmdTarget::MapUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> handler) { updates_[id] = std::move(handler); }

void CCmdTarget::MapUpdateCommandUIRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler) {
  updateRanges_.push_back({first, last, std::move(handler)});
}

// A single-id handler takes no argument, so it is wrapped in the caller's single, which must
// outlive the returned pointer. A range match points into commandRanges_ and holds only until that
// vector changes. An empty handler counts as absent, so the ranges are still tried.
const std::function<void(UINT)>* CCmdTarget::FindCommand(UINT id, std::function<void(UINT)>& single) const {
  if (auto it = commands_.find(id); it != commands_.end() && it->second) {
    std::function<void()> f = it->second;
    single = [f](UINT) { f(); };
    return &single;
  }
  for (const Range& r : commandRanges_) {
    if (id >= r.first && id <= r.last && r.handler) return &r.handler;
  }
  return nullptr;
}

const std::function<void(CCmdUI*)>* CCmdTarget::FindUpdate(UINT id) const {
  if (auto it = updates_.find(id); it != updates_.end() && it->second) return &it->second;
  for (const UpdateRange& r : updateRanges_) {
    if (id >= r.first && id <= r.last && r.handler) return &r.handler;
  }
  return nullptr;
}

bool CCmdTarget::HasCommandHandler(UINT id) const {
  std::function<void(UINT)> single;
  return FindCommand(id, single) != nullptr;
}

bool CCmdTarget::HasUpdateHandler(UINT id) const { return FindUpdate(id) != nullptr; }

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  if (code == CN_UPDATE_COMMAND_UI) {
    auto* ui = static_cast<CCmdUI*>(extra);
    const std::function<void(CCmdUI*)>* found = FindUpdate(id);
    if (found == nullptr || ui == nullptr) return FALSE;
    // The handler may change the map (or the object may go): run a copy.
    const std::function<void(CCmdUI*)> handler = *found;
    ui->m_bContinueRouting = FALSE;
    handler(ui);
    // Read before the reset, so that the next target on the route starts with a clear flag. The
    // item must therefore outlive its handler.
    const BOOL passOn = ui->m_bContinueRouting;
    ui->m_bContinueRouting = FALSE;
    return passOn ? FALSE : TRUE;
  }
  if (code != CN_COMMAND) return FALSE;
  std::function<void(UINT)> single;
  const std::function<void(UINT)>* found = FindCommand(id, single);
  if (found == nullptr) return FALSE;
  if (info != nullptr) {
    info->pTarget = this;
    return TRUE;
  }
  const std::function<void(UINT)> handler = *found;
  handler(id);
  return TRUE;
}

void CCmdUI::Enable(BOOL on) {
  m_bEnabled = on ? TRUE : FALSE;
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) { m_nCheck = check; }

void CCmdUI::SetRadio(BOOL on) {
  m_bRadio = on ? TRUE : FALSE;
  m_nCheck = on ? 1 : 0;
}

void CCmdUI::SetText(const char* text) {
  m_bTextSet = true;
  m_strText = text == nullptr ? "" : text;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  // Cleared so that only an Enable call made during this update counts, even one that repeats the
  // current state.
  m_bEnableChanged = FALSE;
  if (target == nullptr) {
    if (disableIfNoHandler) Enable(FALSE);
    return FALSE;
  }
  const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  // A handler that only sets a check mark lands here too. Passing info makes the second message a
  // question, so the command does not run. With no handler and disableIfNoHandler FALSE, the item
  // keeps its earlier state.
  if (!m_bEnableChanged) {
    AFX_CMDHANDLERINFO info;
    const BOOL hasHandler = target->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
    if (hasHandler || disableIfNoHandler) Enable(hasHandler);
  }
  return handled;
}

bool IsCommandEnabled(CCmdTarget* target, UINT id) {
  CCmdUI state;
  state.m_nID = id;
  state.DoUpdate(target, TRUE);
  return state.m_bEnabled != FALSE;
}
