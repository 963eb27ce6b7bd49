#include "widgets/list_view.h"

#include <algorithm>

#include "draw/boxes.h"
#include "draw/shapes.h"
#include "draw/text.h"
#include "shell/themes.h"

namespace {

// Key symbols compared by value so the logic needs no keysym headers.
constexpr KeySym key_left = 0xff51, key_up = 0xff52, key_right = 0xff53,
                 key_down = 0xff54;
// A 4 pixel gap plus the 74 by 62 area that add_icons fills for a selected icon.
constexpr int icon_cell_w = 78, icon_cell_h = 66;

int width_of(const ListView& l) { return l.head.x1 - l.head.x0; }
int height_of(const ListView& l) { return l.head.y1 - l.head.y0; }
int row_count(const ListView& l) { return static_cast<int>(l.rows.size()); }

// The static empty string gives a row without cells something lasting to refer to. The index is
// not checked, so r must be an existing row.
const std::string& first_cell(const ListView& l, int r) {
  static const std::string none;
  const auto& row = l.rows[static_cast<size_t>(r)];
  return row.empty() ? none : row.front();
}

}  // namespace

void list_create(ListView& list, Display* display, int screen, Window window,
                 GC gc, StyleSet* styles, int x, int y, int width,
                 int height) {
  // Drops any earlier rows, columns and on_select, so callers set their callback after this.
  list = ListView{};
  widget_init(list.head, display, screen, window, gc, styles, x, y, width,
              height, "TListView", "TListView");
  list.background_colour =
      theme_colour_or(slot_background, list.background_colour);
  list.grid_colour = theme_colour_or(slot_border, list.grid_colour);
  list.disabled_colour = theme_colour_or(slot_muted, list.disabled_colour);
  list_add_column(list, "Name", 130);
  list_add_column(list, "Size", 70);
  list_add_column(list, "Type", 110);
  // A new list starts with sample rows; list_clear removes them but keeps the columns.
  list.rows = {{"alpha.txt", "12 KB", "Text file"},
               {"beta.png", "340 KB", "PNG image"},
               {"gamma.cpp", "8 KB", "C++ source"},
               {"delta.zip", "1.2 MB", "Archive"},
               {"epsilon", "-", "Folder"},
               {"zeta.dat", "96 KB", "Data file"}};
}

void list_add_column(ListView& list, const std::string& name, int width) {
  list.columns.push_back({name, width});
}

void list_clear_columns(ListView& list) { list.columns.clear(); }

// The cell count may differ from the column count: drawing stops at the shorter of the two.
void list_add_row(ListView& list, const std::vector<std::string>& cells) {
  list.rows.push_back(cells);
}

void list_clear(ListView& list) {
  list.rows.clear();
  list.selected = 0;
  list.top_row = 0;
}

// ---- layout arithmetic

int list_line_height(const ListView& list) {
  switch (list.view_mode) {
    case ListViewMode::List: return 20;
    case ListViewMode::LargeList: return 30;
    case ListViewMode::Report: return list.row_height;
    default: return 0;
  }
}

// A row height of zero or less fits no rows (and must never divide).
int list_visible_rows(const ListView& list) {
  int rh = list_line_height(list);
  if (rh <= 0) return 0;
  int avail = height_of(list);
  if (list.view_mode == ListViewMode::Report) avail -= list.header_height;
  // The 4 is a 2 pixel inset at top and bottom, and a partly fitting row is not counted. A report
  // 200 high with a 22 pixel header and 18 pixel rows shows (178 - 4) / 18 = 9. A very short
  // widget can give zero or less, which the drawing code tests for.
  return (avail - 4) / rh;
}

int list_icon_columns(const ListView& list) {
  // At least one column, because add_icons divides by this count.
  return std::max(1, width_of(list) / icon_cell_w);
}

// Always appends the dots, even when nothing was cut, so callers first test whether the text fits.
// If even the dots exceed the limit, they are still returned.
std::string shorten_with_dots(const XFontStruct* font, const std::string& text,
                              int limit) {
  std::string s = text;
  while (!s.empty() && text_width(font, s + "..") > limit) s.pop_back();
  return s + "..";
}

// ---- behaviour

void list_ensure_visible(ListView& list) {
  // Icons do not scroll: their drawing and hit testing ignore top_row.
  if (list.view_mode == ListViewMode::Icons) return;
  if (list_line_height(list) <= 0) return;
  int vis = list_visible_rows(list);
  if (list.selected < list.top_row) list.top_row = list.selected;
  // Scrolls just far enough to make the selection the last full row: with 9 visible and row 12
  // selected, top_row becomes 4.
  if (list.selected >= list.top_row + vis)
    list.top_row = list.selected - vis + 1;
}

// Row under a point already known to be inside the widget, or -1.
static int list_row_at(const ListView& list, int px, int py) {
  const Widget& h = list.head;
  if (list.view_mode == ListViewMode::Icons) {
    int cols = list_icon_columns(list);
    int col = (px - h.x0 - 4) / icon_cell_w;
    int line = (py - h.y0 - 4) / icon_cell_h;
    // The strip right of the last column must miss, or it would count as the next line's first
    // icon.
    if (col < 0 || line < 0 || col >= cols) return -1;
    return line * cols + col;
  }
  int rh = list_line_height(list);
  if (rh <= 0) return -1;
  if (list.view_mode == ListViewMode::Report)
    return (py - h.y0 - list.header_height - 2) / rh + list.top_row;
  return (py - h.y0 - 2) / rh + list.top_row;
}

// True means the press was taken, even on the header or below the last row, where it gives focus
// but leaves the selection alone.
bool list_press(ListView& list, int px, int py, int pointer_button) {
  Widget& h = list.head;
  if (!h.visible || !widget_hit(h, px, py) || !h.enabled ||
      pointer_button != 1)
    return false;
  h.focused = true;
  if (list.view_mode == ListViewMode::Report && py < h.y0 + list.header_height)
    return true;
  int r = list_row_at(list, px, py);
  if (r < 0 || r >= row_count(list)) return true;
  // Stored before the callback runs, so on_select sees the new row. Pressing the selected row
  // again calls it too.
  list.selected = r;
  if (list.on_select) list.on_select();
  return true;
}

bool list_move_selection(ListView& list, KeySym keysym) {
  // With no rows the clamp below would select -1.
  if (!list.head.focused || !list.head.enabled || list.rows.empty())
    return false;
  bool vertical = keysym == key_up || keysym == key_down;
  // Up and down cross a whole line of icons; with 3 columns and 8 rows, down from row 6 is clamped
  // to 7.
  int step = (vertical && list.view_mode == ListViewMode::Icons)
                 ? list_icon_columns(list)
                 : 1;
  if (keysym == key_left || keysym == key_up)
    list.selected = std::max(list.selected - step, 0);
  else if (keysym == key_right || keysym == key_down)
    list.selected = std::min(list.selected + step, row_count(list) - 1);
  else
    return false;
  list_ensure_visible(list);
  if (list.on_select) list.on_select();
  return true;
}

// ---- drawing

namespace {

// list_paint fills this by position, so the order of the members matters. It holds a reference to
// the paint list and must not outlive it.
struct Paint {
  PaintList& list;
  Display* display;  // which tells the boxes' bounds
  Style st;    // boxes
  Style text;  // all text
  unsigned long selection_px, grid_px;
  int ascent, descent;
};

void add_text(const Paint& p, int x, int y, const std::string& s) {
  paint_text(p.list, p.text.pixels[role_text], p.text.font, x, y, s);
}

void add_selection(const Paint& p, int x, int y, int w, int h) {
  paint_fill(p.list, p.selection_px, {x, y, x + std::max(w, 0), y + std::max(h, 0)});
}

void add_panel(const Paint& p, const Edges& box) {
  paint_box(p.list, p.display, StyledBox{StyledBox::panel, p.st, Style{}, BoxFill{box, {}}});
}

std::string report_cell_text(const Paint& p, const std::string& cell,
                             int width) {
  // Text starts 5 pixels into the column, leaving 3 at the right. A column of 15 or less shows no
  // text. shown_text in widgets/list_elements.cpp repeats these rules and must change with them.
  int avail = width - 8;
  if (avail <= 7) return "";
  if (text_width_at_most(p.text.font, cell, avail)) return cell;
  return shorten_with_dots(p.text.font, cell, avail);
}

void add_report_row(const ListView& l, const Paint& p, int r, int ry) {
  const Widget& h = l.head;
  int rh = l.row_height;
  if (r == l.selected) add_selection(p, h.x0 + 2, ry, h.x1 - h.x0 - 4, rh);
  paint_line(p.list, p.grid_px, p.st.line_width, false, h.x0 + 2, ry + rh,
             h.x1 - 2, ry + rh);
  const auto& row = l.rows[static_cast<size_t>(r)];
  int cx = h.x0 + 2;
  size_t n = std::min(row.size(), l.columns.size());
  for (size_t k = 0; k < n; ++k) {
    add_text(p, cx + 5, centred_baseline(ry, rh, p.ascent, p.descent),
             report_cell_text(p, row[k], l.columns[k].width));
    cx += l.columns[k].width;
  }
}

void add_report(const ListView& l, const Paint& p) {
  const Widget& h = l.head;
  int cx = h.x0 + 2;
  for (const ListColumn& c : l.columns) {
    add_panel(p, {cx, h.y0 + 1, cx + c.width, h.y0 + l.header_height});
    add_text(p, cx + 5,
             centred_baseline(h.y0 + 1, l.header_height - 1, p.ascent, p.descent),
             c.name);
    cx += c.width;
  }
  int vis = list_visible_rows(l);
  if (vis <= 0 || l.top_row < 0) return;
  for (int i = 0; i < vis; ++i) {
    int r = l.top_row + i;
    if (r >= row_count(l)) break;
    add_report_row(l, p, r, h.y0 + l.header_height + i * l.row_height + 2);
  }
}

void add_lines(const ListView& l, const Paint& p) {
  const Widget& h = l.head;
  bool large = l.view_mode == ListViewMode::LargeList;
  int rh = list_line_height(l), off = large ? 4 : 3, g = large ? 22 : 14;
  int text_x = h.x0 + (large ? 34 : 26);
  int vis = list_visible_rows(l);
  if (vis <= 0 || l.top_row < 0) return;
  for (int i = 0; i < vis; ++i) {
    int r = l.top_row + i;
    if (r >= row_count(l)) break;
    int ry = h.y0 + 2 + i * rh;
    if (r == l.selected) add_selection(p, h.x0 + 2, ry, h.x1 - h.x0 - 4, rh);
    add_panel(p, {h.x0 + 6, ry + off, h.x0 + 6 + g, ry + off + g});
    add_text(p, text_x, centred_baseline(ry, rh, p.ascent, p.descent), first_cell(l, r));
  }
}

// Icon labels must stay strictly narrower than 69 pixels.
void add_icons(const ListView& l, const Paint& p) {
  const Widget& h = l.head;
  int cols = list_icon_columns(l);
  for (int i = 0; i < row_count(l); ++i) {
    int cx = h.x0 + (i % cols) * icon_cell_w + 4;
    int cy = h.y0 + (i / cols) * icon_cell_h + 4;
    if (cy + icon_cell_h > h.y1) break;
    if (i == l.selected) add_selection(p, cx, cy, 74, 62);
    add_panel(p, {cx + 20, cy + 3, cx + 54, cy + 37});
    std::string label = first_cell(l, i);
    if (text_width(p.text.font, label) >= 69)
      label = shorten_with_dots(p.text.font, label, 68);
    int tw = text_width(p.text.font, label);
    add_text(p, cx + floor_div(74 - tw, 2),
             centred_baseline(cy + 40, 22, p.ascent, p.descent), label);
  }
}

}  // namespace

void list_paint(const ListView& list, PaintList& out) {
  const Widget& h = list.head;
  if (!h.visible) return;
  // Text in the disabled colour when off; the boxes read no text colour.
  Style st = widget_style(h, list.disabled_colour);
  Paint p{out, h.display, st, st,
          alloc_colour(h.display, h.screen, list.selection_colour),
          alloc_colour(h.display, h.screen, list.grid_colour),
          st.font ? st.font->ascent : 0, st.font ? st.font->descent : 0};
  int w = h.x1 - h.x0, ht = h.y1 - h.y0;
  Edges area{h.x0, h.y0, h.x0 + std::max(w, 0), h.y0 + std::max(ht, 0)};
  paint_fill(out, alloc_colour(h.display, h.screen, list.background_colour), area);
  paint_covers(out, area);
  paint_rectangle(out, st.pixels[role_frame], st.line_width, h.x0, h.y0,
                  std::max(w - 1, 0), std::max(ht - 1, 0));
  if (list.view_mode == ListViewMode::Report) add_report(list, p);
  else if (list.view_mode == ListViewMode::Icons) add_icons(list, p);
  else add_lines(list, p);
}

void list_draw(ListView& list) {
  PaintList out;
  list_paint(list, out);
  widget_paint_now(list.head, out);
}
