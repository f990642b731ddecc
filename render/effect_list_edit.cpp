/*
 * Translates between positions in the dialog's list and nodes of a clip's linked effect chain. It
 * rests on two numbers, the nodes hidden at the front and the nodes the dialog works on; the shown
 * count is their difference. Insertion and removal add the hidden count to a list index, find the
 * link there and relink the caller's chain in place, while the Trim functions return copies. The
 * number of effects that belong to a 999 node is stored in that node, and insertion and removal do
 * not touch it, so wizard edits also need AdjustWizardCount.
 */
#include "render/effect_list_edit.h"

#include <algorithm>

#include "model/effect_records.h"

namespace {

int NodeCount(const FilterNode* n) {
  int count = 0;
  for (; n != nullptr; n = n->next) ++count;
  return count;
}

bool IsTransition(const FilterNode* n) { return n != nullptr && n->id > 0 && n->id <= kLastTransitionId; }

FilterNode* NodeAt(FilterNode* list, int index) {
  FilterNode* n = list;
  for (int i = 0; n != nullptr && i < index; ++i) n = n->next;
  return n;
}

// The nodes the dialog works on from the start of the list: all but a trailing 9000 node, and
// in the wizard the 999 node with its own effects.
int DialogNodeCount(const FilterNode* list, int opener) {
  int count = NodeCount(list);
  if (opener == kOpenerTransitionWizard && list != nullptr && list->id == kLastTransitionId)
    return 1 + WizardCount(list);
  if (count > 0) {
    const FilterNode* last = list;
    while (last->next != nullptr) last = last->next;
    if (last->id == kEffectTrailing) --count;
  }
  return count;
}

}  // namespace

FilterNode* DuplicateFilterNodes(const FilterNode* first, int count) {
  FilterNode* head = nullptr;
  FilterNode** tail = &head;
  // A count of -1 goes down from there and does not meet 0, so the loop ends only at the end of
  // the chain.
  for (const FilterNode* n = first; n != nullptr && count != 0; n = n->next, --count) {
    auto* copy = new FilterNode;
    CopyFilterNode(copy, n);
    copy->next = nullptr;
    *tail = copy;
    tail = &copy->next;
  }
  return head;
}

int WizardCount(const FilterNode* list) {
  if (list == nullptr || list->id != kLastTransitionId || list->paramList == nullptr) return 0;
  const int after = NodeCount(list->next);
  return std::clamp<int>(list->paramList->shortValues[2], 0, after);
}

void AdjustWizardCount(FilterNode* list, int opener, int delta) {
  if (opener != kOpenerTransitionWizard || list == nullptr || list->id != kLastTransitionId ||
      list->paramList == nullptr)
    return;
  // Both clamps use the nodes present now, so adjust after inserting and before removing. With 3
  // effects out of 3, +1 before the insertion would stay at 3, and -1 after a removal would give 2
  // - 1 = 1.
  const int count = std::clamp(WizardCount(list) + delta, 0, NodeCount(list->next));
  list->paramList->shortValues[2] = static_cast<std::int16_t>(count);
}

int LeadingHiddenNodes(const FilterNode* list, int opener) {
  if (!IsTransition(list)) return 0;
  if (list->id == kLastTransitionId && opener != kOpenerTransitionWizard) return 1 + WizardCount(list);
  return 1;
}

int ShownNodeCount(const FilterNode* list, int opener) {
  // For 999 (count 2), A, B, C, 9000 and opener 0, the dialog works on 4 nodes and hides 3, so 1
  // is shown.
  return std::max(0, DialogNodeCount(list, opener) - LeadingHiddenNodes(list, opener));
}

FilterNode* TrimForDialog(const FilterNode* list, int opener) {
  return DuplicateFilterNodes(list, DialogNodeCount(list, opener));
}

FilterNode* TrimForDisplay(const FilterNode* list, int opener) {
  const int leading = LeadingHiddenNodes(list, opener);
  const FilterNode* first = list;
  for (int i = 0; first != nullptr && i < leading; ++i) first = first->next;
  return DuplicateFilterNodes(first, ShownNodeCount(list, opener));
}

ListPosition FindListPosition(FilterNode* list, int opener, int index) {
  const int at = LeadingHiddenNodes(list, opener) + std::max(0, index);
  ListPosition p;
  p.previous = at > 0 ? NodeAt(list, at - 1) : nullptr;
  p.node = p.previous != nullptr ? p.previous->next : (at == 0 ? list : nullptr);
  return p;
}

// The index has to lie from 0 to ShownNodeCount. The nodes of the chain become part of *list and
// are not copied.
void InsertAtListPosition(FilterNode** list, int opener, int index, FilterNode* first) {
  if (first == nullptr) return;
  FilterNode* last = first;
  while (last->next != nullptr) last = last->next;
  const ListPosition p = FindListPosition(*list, opener, index);
  last->next = p.node;
  if (p.previous != nullptr)
    p.previous->next = first;
  else
    *list = first;
}

bool RemoveAtListPosition(FilterNode** list, int opener, int index) {
  if (index < 0 || index >= ShownNodeCount(*list, opener)) return false;
  const ListPosition p = FindListPosition(*list, opener, index);
  if (p.node == nullptr) return false;
  if (p.previous != nullptr)
    p.previous->next = p.node->next;
  else
    *list = p.node->next;
  // Cut off first, so that freeing the list that starts here takes this node and not the ones
  // after it.
  p.node->next = nullptr;
  FreeFilterList(p.node);
  return true;
}

bool HoldsEffect(const FilterNode* list, int code) {
  for (; list != nullptr; list = list->next)
    if (list->id == code) return true;
  return false;
}
