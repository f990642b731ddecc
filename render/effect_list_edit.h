// The list routines of the Apply Effects dialog: which nodes of a clip's effect list the dialog
// shows and edits, and the effect count of a 999 transition (the transition wizard edits the
// effects that belong to it).
//
// `opener` 0: the dialog edits a clip's effects (a leading transition node and, for 999, its own
// effects are not shown); 1: the transition wizard (only the 999 node's own effects are shown).
// A trailing 9000 node is never shown.
#pragma once

#include "platform/maker/effect_records.h"

constexpr int kOpenerApplyEffects = 0;
constexpr int kOpenerTransitionWizard = 1;

// A new copy of the first `count` nodes of a chain (all of them for -1); null for none.
FilterNode* DuplicateFilterNodes(const FilterNode* first, int count = -1);

// The effect count of a 999 node (its first record's short 2), clamped to the nodes after it;
// 0 for any other node or a 999 node without records.
int WizardCount(const FilterNode* list);
// Adds delta to the count in the transition wizard; nothing elsewhere or without a record.
void AdjustWizardCount(FilterNode* list, int opener, int delta);

// The nodes before the first one shown.
int LeadingHiddenNodes(const FilterNode* list, int opener);
// The nodes shown.
int ShownNodeCount(const FilterNode* list, int opener);

// Copies of the list without a trailing 9000 node and, in the wizard, without what follows the
// 999 node's own effects; TrimForDisplay also drops the hidden leading nodes.
FilterNode* TrimForDialog(const FilterNode* list, int opener);
FilterNode* TrimForDisplay(const FilterNode* list, int opener);

// The node shown at a list index and the node before it (null when it is the first of the
// list); index = ShownNodeCount gives the insertion point after the last node shown.
struct ListPosition {
  FilterNode* previous = nullptr;
  FilterNode* node = nullptr;
};
ListPosition FindListPosition(FilterNode* list, int opener, int index);

// Links the chain [first .. last] in at the list index; *list is updated when it goes first.
void InsertAtListPosition(FilterNode** list, int opener, int index, FilterNode* first);
// Unlinks and frees the node shown at the index; false when there is none.
bool RemoveAtListPosition(FilterNode** list, int opener, int index);

// Whether the chain holds a node of the code.
bool HoldsEffect(const FilterNode* list, int code);
