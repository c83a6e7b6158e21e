// Stable merge sort of singly linked lists whose records link through a member `next`.
#pragma once

#include <cstddef>

namespace list_sort_detail {

template <class T, class Compare> T* sort_run(T* head, size_t n, Compare& compare) {
    if (n < 2) {
        if (head) head->next = nullptr;
        return head;
    }
    size_t first_n = n / 2;
    T* second = head;
    for (size_t i = 0; i < first_n; ++i)
        second = second->next;
    // second must be taken before the first half's last link is cleared.
    T* b = sort_run(second, n - first_n, compare);
    T* a = sort_run(head, first_n, compare);
    T* out = nullptr;
    T** tail = &out;
    while (a && b) {
        // Ties keep the element of the first half first: the sort is stable, ascending.
        if (compare(a, b) <= 0) {
            *tail = a;
            a = a->next;
        } else {
            *tail = b;
            b = b->next;
        }
        tail = &(*tail)->next;
    }
    *tail = a ? a : b;
    return out;
}

} // namespace list_sort_detail

// Sorts the list by the caller's comparison (negative, 0, positive) and returns the new head;
// the last element's link is cleared. Lists of fewer than two elements come back unchanged.
template <class T, class Compare> T* merge_sort_list(T* list, Compare compare) {
    size_t n = 0;
    for (T* p = list; p; p = p->next)
        ++n;
    if (n < 2) return list;
    return list_sort_detail::sort_run(list, n, compare);
}
