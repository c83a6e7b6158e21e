// The size of the short description that a pick leaves for the view to show: info/ writes it
// for every kind, and a layer whose objects carry their own information text (the user
// catalogues' templates) fills the same block.
#pragma once

#include <cstddef>

// The size of the description block, terminator included.
constexpr size_t kPickTextSize = 400;
