// Rebuilds of the user-mark list "marks.nam" (chart-settings files) and the overlay list
// "overlays.nam" (user overlays): entries whose file is gone are dropped, new files are
// added with their descriptions, and the list is sorted by description.
#pragma once

// 0 marks, 1 overlays. 0 rebuilt, -1 nothing to rebuild (no list nor ".err" twin) or the
// scratch file could not be written (the list stays as it was).
int rebuild_file_list(int which);
