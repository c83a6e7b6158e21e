// The main window's menu bar, built at run time from the menu description file
// ("text\win_menu.dat" or its variant), with the toolbar's bitmap items appended from
// "text\toolbar.dat" and the bitmap libraries, and the telescope items the set-up allows.
// Also the command-to-menu-text mapping that labels the items when a popup opens.
#pragma once

#include <QImage>
#include <cstdio>
#include <string>

class QMenuBar;

// Flags of the Alt letters A..Z that the top-level menu titles use (the view leaves them to
// the menu bar). Cleared by every menu build.
extern bool menu_letters[26];

// The engine's menu item number for a command (-1: none): toggles with a label, the ranges
// and the fixed pairs, a later rule winning.
int menu_text_number(int command);

// Fills the menu bar from the menu description file: 0, or -3 when the file cannot be opened.
// `earth_map` picks the Earth-map variant when the variant letter is 'g' or 'u'.
int build_menu(QMenuBar* bar);
// Appends the toolbar's bitmap items: 0.
int add_toolbar_items(QMenuBar* bar);

// The bitmap of a toolbar key (first character a key letter, then the file name), cached by
// key; a null image when it is neither a file nor in the library. A null key empties the cache.
QImage toolbar_bitmap(const char* key);
// Tints one pixel given as blue, green, red bytes.
void night_pixel(unsigned char* bgr, int tint);

// False for the LX200 commands of the Telescope menu (time, site, status) unless the set-up
// names an LX200 on a port; true for every other command.
bool lx200_item_offered(int command, int scope_type, int port);
