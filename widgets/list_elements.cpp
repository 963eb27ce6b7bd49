// The table's drawing, thing by thing, so that a frame in which a few
// cells changed draws again only those: in the Report layout each shown
// row's band (selection fill and grid line) and each of its cells, and one
// whole for the ground, frame, header and everything that places them.
// The other layouts are one whole.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "draw/shapes.h"
#include "draw/text.h"
#include "widgets/list_view.h"

namespace {

// Key 0 is the whole; the others hold their kind in the top four bits, the
// row's position on screen (below 2^31) and a column below 2^28 (more
// columns than memory holds).
constexpr uint64_t tag_band = 1, tag_cell = 2;

uint64_t key_of(uint64_t tag, int position, size_t column) {
  return tag << 60 | uint64_t{static_cast<uint32_t>(position)} << 28 |
         uint64_t{column};
}

// Xlib sends the rows' coordinates as 16-bit values and wraps the rest
// around: rows are told apart only when all of them fit. A row lies
// between the header's bottom and the widget's.
bool rows_fit_16_bits(const ListView& l) {
  const Widget& h = l.head;
  auto in = [](long long v) { return v >= SHRT_MIN && v <= SHRT_MAX; };
  return in(h.x0) && in(h.x1) && in(h.y0) && in(h.y1) &&
         in(static_cast<long long>(h.y0) + l.header_height);
}

// As report_cell_text shortens a cell to its column.
std::string shown_text(const XFontStruct* font, const std::string& cell,
                       int width) {
  int avail = width - 8;
  if (avail <= 7) return "";
  if (text_width(font, cell) <= avail) return cell;
  return shorten_with_dots(font, cell, avail);
}

void push(std::vector<DrawnElement>& out, uint64_t key, DrawnState& s,
          const Edges& box) {
  if (!edges_empty(box)) out.push_back({key, std::move(s.bytes), box});
}

// The selection fill, and the grid line under the row drawn with the
// frame's line width, which reaches half of it (and a cap) past the line.
void add_band(const ListView& l, const Style& st, int position, int r, int ry,
              std::vector<DrawnElement>& out) {
  const Widget& h = l.head;
  int rh = l.row_height, gy = ry + rh;
  int m = std::max(1, st.line_width) + 1;
  Edges fill{h.x0 + 2, ry, h.x0 + 2 + std::max(h.x1 - h.x0 - 4, 0), gy};
  Edges grid{std::min(h.x0 + 2, h.x1 - 2) - m, gy - m,
             std::max(h.x0 + 2, h.x1 - 2) + m + 1, gy + m + 1};
  DrawnState s;
  drawn_add(s, r == l.selected);
  push(out, key_of(tag_band, position, 0), s, edges_union(fill, grid));
}

void add_cells(const ListView& l, const Style& st, int position, int r, int ry,
               std::vector<DrawnElement>& out) {
  const XFontStruct* font = st.font;
  if (!font) return;  // no text is drawn
  const auto& row = l.rows[static_cast<size_t>(r)];
  int rh = l.row_height;
  int cx = l.head.x0 + 2;
  size_t n = std::min(row.size(), l.columns.size());
  for (size_t k = 0; k < n; ++k) {
    std::string shown = shown_text(font, row[k], l.columns[k].width);
    // Wrapped as Xlib wraps them: a column far to the right may land here.
    int16_t x = static_cast<int16_t>(cx + 5);
    int16_t y =
        static_cast<int16_t>(ry + (rh + font->ascent - font->descent) / 2);
    Edges box = text_ink_edges(font, x, y, shown);
    DrawnState s;
    // Its colour and whether the list is enabled are the whole's.
    s.bytes = shown;
    push(out, key_of(tag_cell, position, k), s, box);
    cx += l.columns[k].width;
  }
}

// Everything but the rows' contents and which of them is selected.
DrawnState report_whole(const ListView& l, const Style& st) {
  DrawnState s;
  widget_drawn_state(l.head, s);
  widget_style_drawn_state(s, l.head, st);
  drawn_add_all(s, l.view_mode, l.columns, l.top_row, l.header_height,
                l.row_height, l.background_colour, l.selection_colour,
                l.grid_colour, l.disabled_colour);
  return s;
}

void add_report_rows(const ListView& l, const Style& st,
                     std::vector<DrawnElement>& out) {
  int vis = list_visible_rows(l);
  if (vis <= 0 || l.top_row < 0) return;
  int rows = static_cast<int>(l.rows.size());
  for (int i = 0; i < vis; ++i) {
    int r = l.top_row + i;
    if (r >= rows) break;
    int ry = l.head.y0 + l.header_height + i * l.row_height + 2;
    add_band(l, st, i, r, ry, out);
    add_cells(l, st, i, r, ry, out);
  }
}

}  // namespace

void list_elements(const ListView& l, std::vector<DrawnElement>& out) {
  out.clear();
  Style st = widget_style_now(l.head);
  bool rows = l.head.visible && l.view_mode == ListViewMode::Report &&
              rows_fit_16_bits(l);
  if (!rows) {
    DrawnState s;
    list_drawn_state(l, s);
    widget_style_drawn_state(s, l.head, st);
    out.push_back({0, std::move(s.bytes), Edges{}});
    return;
  }
  out.push_back({0, report_whole(l, st).bytes, Edges{}});
  add_report_rows(l, st, out);
}
