// Helpers for the doubly linked lists of the model whose records carry next and prev pointers and
// whose first record is held by a list variable.
#pragma once

// Unlinks node from the list whose first record is first; first receives the successor when node
// is the first record. The node's own links stay as they were.
template <typename Node>
void UnlinkDoubleNode(Node*& first, Node* node) {
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else if (first == node) {
    first = node->next;
  }
  if (node->next != nullptr) node->next->prev = node->prev;
}

// Appends node to the list first..last.
template <typename Node>
void AppendDoubleNode(Node*& first, Node*& last, Node* node) {
  node->prev = last;
  node->next = nullptr;
  (last != nullptr ? last->next : first) = node;
  last = node;
}
