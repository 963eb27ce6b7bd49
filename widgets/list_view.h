// List view / table widget: rows of text cells in four layouts, a selected
// row, a scroll position, pointer row picking and arrow-key selection.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "draw/widget.h"

enum class ListViewMode : unsigned int {
  Icons = 0,
  List = 1,
  LargeList = 2,
  Report = 3,
};

struct ListColumn {
  std::string name;  // header text
  int width = 0;     // pixels
};

struct ListView {
  Widget head;
  ListViewMode view_mode = ListViewMode::Report;
  std::vector<ListColumn> columns;  // Report only
  std::vector<std::vector<std::string>> rows;  // cell k belongs to column k
  int selected = 0;
  int top_row = 0;  // first row shown (List, LargeList, Report)
  int header_height = 20;
  int row_height = 18;
  Rgb background_colour{255, 255, 255};
  Rgb selection_colour{180, 205, 240};
  Rgb grid_colour{215, 215, 215};
  Rgb disabled_colour{140, 140, 140};
  std::function<void()> on_select;  // may be empty
};

void list_create(ListView& list, Display* display, int screen, Window window,
                 GC gc, StyleSet* styles, int x, int y, int width, int height);
void list_add_column(ListView& list, const std::string& name, int width);
void list_clear_columns(ListView& list);
void list_add_row(ListView& list, const std::vector<std::string>& cells);
void list_clear(ListView& list);

// ---- behaviour (no drawing; true = the event was taken)
bool list_press(ListView& list, int px, int py, int pointer_button);
bool list_move_selection(ListView& list, KeySym keysym);
void list_ensure_visible(ListView& list);
// Pure layout arithmetic shared by drawing, picking and scrolling.
int list_line_height(const ListView& list);  // rh of the current layout
int list_visible_rows(const ListView& list);  // whole rows that fit
int list_icon_columns(const ListView& list);  // icons per line

// Longest prefix of text whose width with ".." appended is at most limit,
// followed by ".."; ".." alone when nothing fits.
std::string shorten_with_dots(const XFontStruct* font, const std::string& text,
                              int limit);

// ---- drawing
void list_paint(const ListView& list, PaintList& out);
void list_draw(ListView& list);
