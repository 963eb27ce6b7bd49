// List view: layout arithmetic, row picking, keyboard selection and the
// pixels a user sees in each layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "draw/styles.h"
#include "shell/themes.h"
#include "tests/scoped.h"
#include "tests/x_fixture.h"
#include "widgets/list_view.h"

namespace {

// X key symbols for the arrows, given as numbers.
constexpr KeySym k_left = 0xff51, k_up = 0xff52, k_right = 0xff53,
                 k_down = 0xff54;

// The application's table: 920 x 230 at (20, 300), no X connection needed.
ListView make_table(StyleSet& set, ListViewMode mode, int rows) {
  ListView l;
  list_create(l, nullptr, 0, 0, nullptr, &set, 20, 300, 920, 230);
  l.view_mode = mode;
  // list_create puts in six demo rows, which have to go before the numbered ones are added. The
  // columns stay.
  list_clear(l);
  // Each row has one cell although the demo table has three columns, so a row may be shorter than
  // the column list.
  for (int i = 0; i < rows; ++i) list_add_row(l, {"row" + std::to_string(i)});
  return l;
}

}  // namespace

TEST(list_view_test, constructor_sets_head_demo_content_and_defaults) {
  StyleSet set;
  ListView l;
  list_create(l, nullptr, 3, 7, nullptr, &set, 10, 20, 300, 200);
  EXPECT_EQ(l.head.kind, "TListView");
  EXPECT_EQ(l.head.text, "TListView");
  EXPECT_EQ(l.head.x1, 310);
  EXPECT_EQ(l.head.y1, 220);
  EXPECT_TRUE(l.head.visible && l.head.enabled && !l.head.focused);
  EXPECT_EQ(l.view_mode, ListViewMode::Report);
  ASSERT_EQ(l.columns.size(), 3u);
  EXPECT_EQ(l.columns[0].name, "Name");
  EXPECT_EQ(l.columns[0].width, 130);
  EXPECT_EQ(l.columns[1].name, "Size");
  EXPECT_EQ(l.columns[1].width, 70);
  EXPECT_EQ(l.columns[2].name, "Type");
  EXPECT_EQ(l.columns[2].width, 110);
  ASSERT_EQ(l.rows.size(), 6u);
  EXPECT_EQ(l.rows[3], (std::vector<std::string>{"delta.zip", "1.2 MB", "Archive"}));
  EXPECT_EQ(l.rows[4][1], "-");
  EXPECT_EQ(l.selected, 0);
  EXPECT_EQ(l.top_row, 0);
  EXPECT_EQ(l.header_height, 20);
  EXPECT_EQ(l.row_height, 18);
  EXPECT_EQ(l.background_colour, (Rgb{255, 255, 255}));
  EXPECT_EQ(l.selection_colour, (Rgb{180, 205, 240}));
  EXPECT_EQ(l.grid_colour, (Rgb{215, 215, 215}));
  EXPECT_EQ(l.disabled_colour, (Rgb{140, 140, 140}));
  // No handler is installed at first, and some tests below press a row without setting one, so it
  // has to be tested before it is called.
  EXPECT_FALSE(l.on_select);
}

TEST(list_view_test, clear_resets_selection_and_columns_are_replaceable) {
  StyleSet set;
  ListView l = make_table(set, ListViewMode::Report, 30);
  l.selected = 12;
  l.top_row = 5;
  list_add_row(l, {"x"});
  EXPECT_EQ(l.selected, 12);  // adding keeps the selection
  // The selection and the scroll position are indices into the rows, so both go back to 0 when the
  // rows are removed; 12 and 5 would point at nothing.
  list_clear(l);
  EXPECT_TRUE(l.rows.empty());
  EXPECT_EQ(l.selected, 0);
  EXPECT_EQ(l.top_row, 0);
  list_clear_columns(l);
  EXPECT_TRUE(l.columns.empty());
  list_add_column(l, "SAMPLE", 70);
  ASSERT_EQ(l.columns.size(), 1u);
  EXPECT_EQ(l.columns[0].name, "SAMPLE");
}

// Without a font each byte counts as 8 pixels. For limit 55 seven bytes need 56, so one more
// letter goes and "abcd.." takes 48. The dots are added even to text that would fit, and remain
// when not even they fit, so the caller has to decide beforehand whether to shorten and whether
// there is room.
TEST(list_view_test, shorten_with_dots_keeps_longest_fitting_prefix) {
  struct Case { std::string text; int limit; std::string want; };
  const Case cases[] = {
      {"abcdefghij", 62, "abcde.."},  // 7 bytes = 56 <= 62
      {"abcdefghij", 56, "abcde.."},
      {"abcdefghij", 55, "abcd.."},
      {"abc", 40, "abc.."},
      {"abc", 39, "ab.."},
      {"abc", 16, ".."},
      {"abc", 0, ".."},
      {"", 100, ".."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shorten_with_dots(nullptr, c.text, c.limit), c.want)
        << c.text << " / " << c.limit;
}

// Only whole rows count: the division drops the rest, so 226 / 30 gives 7. Report also gives up 20
// pixels to its header, and with a height of 41 just 17 are left, too few for one row of 18.
TEST(list_view_test, visible_rows_per_layout) {
  StyleSet set;
  struct Case { ListViewMode mode; int h; int want; };
  const Case cases[] = {
      {ListViewMode::Report, 230, 11},  // (230 - 20 - 4) / 18
      {ListViewMode::List, 230, 11},    // 226 / 20
      {ListViewMode::LargeList, 230, 7},
      {ListViewMode::Report, 41, 0},
  };
  for (const Case& c : cases) {
    ListView l = make_table(set, c.mode, 3);
    l.head.y1 = l.head.y0 + c.h;
    EXPECT_EQ(list_visible_rows(l), c.want) << static_cast<int>(c.mode);
  }
  ListView l = make_table(set, ListViewMode::Icons, 3);
  EXPECT_EQ(list_icon_columns(l), 11);  // 920 / 78
  l.head.x1 = l.head.x0 + 50;
  // 50 / 78 would be 0 columns. The minimum of 1 keeps later divisions by the column count valid.
  EXPECT_EQ(list_icon_columns(l), 1);
}

TEST(list_view_test, down_twelve_times_scrolls_the_selection_into_view) {
  StyleSet set;
  ListView l = make_table(set, ListViewMode::Report, 20);
  l.head.focused = true;
  int told = 0;
  l.on_select = [&] { ++told; };
  // Eleven rows fit, so the list scrolls just far enough to make the selection the last whole row:
  // 12 - 11 + 1 = 2. On the way up the top follows once the selection passes above it.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(list_move_selection(l, k_down));
  EXPECT_EQ(l.selected, 12);
  EXPECT_EQ(l.top_row, 2);
  EXPECT_EQ(told, 12);
  for (int i = 0; i < 12; ++i) list_move_selection(l, k_up);
  EXPECT_EQ(l.selected, 0);
  EXPECT_EQ(l.top_row, 0);
}

TEST(list_view_test, arrow_keys_clamp_and_still_report) {
  StyleSet set;
  struct Case {
    ListViewMode mode; int rows, start; KeySym key; int want;
  };
  // Left and right move by one item in these layouts. Up and down do the same in Report and List,
  // but move a full line of 11 in Icons: 3 + 11 = 14, while 25 + 11 = 36 is cut to 29 and 5 - 11
  // to 0.
  const Case cases[] = {
      {ListViewMode::Report, 5, 0, k_left, 0},
      {ListViewMode::Report, 5, 0, k_up, 0},
      {ListViewMode::Report, 5, 4, k_right, 4},
      {ListViewMode::Report, 5, 2, k_right, 3},
      {ListViewMode::List, 5, 2, k_up, 1},
      {ListViewMode::Icons, 30, 3, k_down, 14},   // one line of 11 icons
      {ListViewMode::Icons, 30, 25, k_down, 29},  // clamped to the last
      {ListViewMode::Icons, 30, 14, k_up, 3},
      {ListViewMode::Icons, 30, 5, k_up, 0},
      {ListViewMode::Icons, 30, 5, k_right, 6},
  };
  for (const Case& c : cases) {
    ListView l = make_table(set, c.mode, c.rows);
    l.head.focused = true;
    l.selected = c.start;
    int told = 0;
    l.on_select = [&] { ++told; };
    // The key is consumed and reported once even when the clamp leaves the selection where it was,
    // so a handler cannot take a call as proof of a change.
    EXPECT_TRUE(list_move_selection(l, c.key));
    EXPECT_EQ(l.selected, c.want) << static_cast<int>(c.mode) << " " << c.start;
    EXPECT_EQ(told, 1);
  }
}

TEST(list_view_test, arrow_keys_refused_without_focus_rows_or_known_key) {
  StyleSet set;
  ListView l = make_table(set, ListViewMode::Report, 5);
  l.selected = 2;
  EXPECT_FALSE(list_move_selection(l, k_down));  // not focused
  // Focus is set before the remaining refusals, so each of them fails for its own reason and not
  // for lack of focus.
  l.head.focused = true;
  EXPECT_FALSE(list_move_selection(l, 0xff0d));  // Return
  EXPECT_FALSE(list_move_selection(l, 'j'));
  l.head.enabled = false;
  EXPECT_FALSE(list_move_selection(l, k_down));
  l.head.enabled = true;
  EXPECT_EQ(l.selected, 2);
  list_clear(l);
  // With no rows there is no valid index to move to, so the key is left for others.
  EXPECT_FALSE(list_move_selection(l, k_down));
}

TEST(list_view_test, ensure_visible_per_layout) {
  StyleSet set;
  struct Case { ListViewMode mode; int selected, top, want_top; };
  // Scrolling is minimal. A selection below the window becomes the last whole row, 50 - 7 + 1 = 44
  // for LargeList; one above it becomes the top row. Row 12 with top 5 lies within 5 to 15 and
  // moves nothing.
  const Case cases[] = {
      {ListViewMode::Report, 50, 0, 40},     // 11 rows fit
      {ListViewMode::List, 50, 0, 40},       // 11 rows of 20
      {ListViewMode::LargeList, 50, 0, 44},  // 7 rows of 30
      {ListViewMode::Report, 3, 10, 3},
      {ListViewMode::Report, 12, 5, 5},      // already on screen
      {ListViewMode::Icons, 50, 0, 0},       // Icons never scrolls
  };
  for (const Case& c : cases) {
    ListView l = make_table(set, c.mode, 60);
    l.selected = c.selected;
    l.top_row = c.top;
    list_ensure_visible(l);
    EXPECT_EQ(l.top_row, c.want_top) << static_cast<int>(c.mode);
  }
}

TEST(list_view_test, press_picks_the_row_under_the_pointer) {
  StyleSet set;
  // Widget at (20, 300) size 920 x 230.
  struct Case {
    ListViewMode mode; int rows, top, x, y; int want;  // -1: unchanged
  };
  const Case cases[] = {
      {ListViewMode::Report, 20, 0, 100, 300, -1},  // header
      {ListViewMode::Report, 20, 0, 100, 319, -1},  // header's last line
      {ListViewMode::Report, 20, 0, 100, 320, 0},
      {ListViewMode::Report, 20, 0, 100, 339, 0},
      {ListViewMode::Report, 20, 0, 100, 340, 1},
      {ListViewMode::Report, 20, 0, 100, 522, 11},  // strip under the last row
      {ListViewMode::Report, 20, 3, 100, 340, 4},
      {ListViewMode::Report, 2, 0, 100, 400, -1},   // past the last row
      {ListViewMode::List, 20, 0, 100, 300, 0},
      {ListViewMode::List, 20, 0, 100, 322, 1},
      {ListViewMode::List, 20, 2, 100, 362, 5},
      {ListViewMode::LargeList, 20, 0, 100, 331, 0},
      {ListViewMode::LargeList, 20, 0, 100, 332, 1},
      {ListViewMode::Icons, 30, 0, 24, 304, 0},
      {ListViewMode::Icons, 30, 0, 102, 304, 1},
      {ListViewMode::Icons, 30, 0, 24, 370, 11},
      {ListViewMode::Icons, 30, 0, 180, 370, 13},
      {ListViewMode::Icons, 30, 0, 900, 304, -1},  // 12th column: none
      {ListViewMode::Icons, 12, 0, 102, 370, -1},  // item 12 does not exist
  };
  for (const Case& c : cases) {
    ListView l = make_table(set, c.mode, c.rows);
    l.top_row = c.top;
    // No case picks row 7, so finding it afterwards shows that the press left the selection alone.
    l.selected = 7;
    int told = 0;
    l.on_select = [&] { ++told; };
    // A press inside the list is consumed and takes focus even when it hits the header or empty
    // space.
    EXPECT_TRUE(list_press(l, c.x, c.y, 1));
    EXPECT_TRUE(l.head.focused);
    int want = c.want < 0 ? 7 : c.want;
    EXPECT_EQ(l.selected, want)
        << static_cast<int>(c.mode) << " at " << c.x << "," << c.y;
    // Unlike the arrow keys, a press that finds no row does not call the handler.
    EXPECT_EQ(told, c.want < 0 ? 0 : 1);
    EXPECT_EQ(l.top_row, c.top);  // nothing scrolls
  }
}

TEST(list_view_test, press_refused_outside_or_other_button_or_disabled) {
  StyleSet set;
  ListView l = make_table(set, ListViewMode::Report, 20);
  // These points are one pixel beyond the left, right and bottom edges.
  EXPECT_FALSE(list_press(l, 19, 400, 1));
  EXPECT_FALSE(list_press(l, 941, 400, 1));
  EXPECT_FALSE(list_press(l, 100, 531, 1));
  EXPECT_FALSE(list_press(l, 100, 400, 3));
  // None of the refused presses may take focus, and that includes button 3 inside the list.
  EXPECT_FALSE(l.head.focused);
  l.head.enabled = false;
  EXPECT_FALSE(list_press(l, 100, 400, 1));
  l.head.enabled = true;
  l.head.visible = false;
  EXPECT_FALSE(list_press(l, 100, 400, 1));
  l.head.visible = true;
  EXPECT_TRUE(list_press(l, 940, 530, 1));  // both edges are inside
  EXPECT_TRUE(l.head.focused);
  // Another button is refused but does not take away focus that is already held.
  EXPECT_FALSE(list_press(l, 100, 400, 2));
  EXPECT_TRUE(l.head.focused);  // never cleared
}

TEST(list_view_test, zero_row_height_picks_and_draws_nothing) {
  StyleSet set;
  ListView l = make_table(set, ListViewMode::Report, 5);
  // Row picking, counting and scrolling all divide by or depend on the row height, so 0 needs its
  // own way out of each.
  l.row_height = 0;
  l.selected = 2;
  EXPECT_EQ(list_visible_rows(l), 0);
  EXPECT_TRUE(list_press(l, 100, 400, 1));
  EXPECT_EQ(l.selected, 2);
  list_ensure_visible(l);
  // Without that way out, the scroll rule would give 2 - 0 + 1 = 3 and push the selected row off
  // the top.
  EXPECT_EQ(l.top_row, 0);
}

// ---- pixels under the private X server

namespace {

using xfixture::Pixels;
using xfixture::same;
using xfixture::TestWindow;
using xfixture::widget_window_open;

void close_screen(TestWindow& s) { xfixture::test_window_close(s); }

// A list view drawing into the window.
ListView list_on(TestWindow& s, int x, int y, int w, int h) {
  // The demo columns and rows are left in place, and the drawing tests rely on their sizes. The
  // list draws with the window's style set, so the window has to stay open meanwhile.
  ListView l;
  list_create(l, s.d, s.scr, s.w, s.gc, &s.set, x, y, w, h);
  return l;
}

}  // namespace

TEST(list_view_test, report_draws_header_panels_selection_and_grid) {
  TestWindow s;
  ASSERT_TRUE(widget_window_open(s, 400, 260));
  ListView l = list_on(s, 10, 10, 380, 200);
  // Row 0 is selected explicitly because the pixel checks below look for its band at fixed places.
  l.selected = 0;
  list_draw(l);
  Pixels shot = xfixture::grab(s, 0, 0, 400, 260);
  ASSERT_TRUE(shot.ok());
  const Rgb white{255, 255, 255}, sel{180, 205, 240}, grid{215, 215, 215},
      face{240, 240, 240}, black{0, 0, 0};
  // Outline inside the widget, background to its last-but-one pixel.
  EXPECT_TRUE(same(shot.at(10, 100), black));
  EXPECT_TRUE(same(shot.at(389, 100), black));
  EXPECT_TRUE(same(shot.at(388, 100), white));
  // Header panels: columns start at 12, 142, 212; each framed and filled.
  for (int cx : {12, 142, 212}) {
    EXPECT_TRUE(same(shot.at(cx + 50, 11), black)) << cx;  // top edge
    EXPECT_TRUE(same(shot.at(cx + 50, 20), face)) << cx;
    // A threshold of dark pixels proves that a name was drawn without tying the test to the shapes
    // of one font.
    EXPECT_GT(shot.count(black, cx + 5, 12, cx + 40, 29), 10) << cx;  // name
  }
  // Rows start at y 32 and are 18 high; row 0 (y 32..49) is selected.
  const int x = 360;  // right of the last column: no text
  EXPECT_TRUE(same(shot.at(x, 40), sel));
  EXPECT_TRUE(same(shot.at(12, 40), sel));
  EXPECT_TRUE(same(shot.at(387, 40), sel));
  // The band fills x 12 to 387, inside a 2 pixel inset, so column 11 keeps the background.
  EXPECT_TRUE(same(shot.at(11, 40), white));
  EXPECT_TRUE(same(shot.at(x, 55), white));
  for (int r = 0; r < 6; ++r)
    EXPECT_TRUE(same(shot.at(x, 32 + 18 * r + 18), grid)) << r;
  EXPECT_TRUE(same(shot.at(x, 32 + 18 * 6 + 19), white));  // no seventh row
  // Cell text is drawn in every row.
  for (int r = 0; r < 6; ++r)
    EXPECT_GT(shot.count(black, 17, 32 + 18 * r, 100, 50 + 18 * r), 10) << r;
  close_screen(s);
}

TEST(list_view_test, report_shortens_cells_to_their_column) {
  TestWindow s;
  ASSERT_TRUE(widget_window_open(s, 400, 120));
  ListView l = list_on(s, 0, 0, 400, 100);
  list_clear_columns(l);
  // The columns start at x 2, 72 and 87, and text begins 5 pixels into each. Column A leaves 70 -
  // 8 = 62 pixels for text, the limit used below.
  list_add_column(l, "A", 70);
  list_add_column(l, "B", 15);  // too narrow for any text
  list_add_column(l, "C", 100);
  list_clear(l);
  list_add_row(l, {"a very long cell that overflows", "xyz", "ok"});
  // The index lies beyond the single row, so no band is drawn; drawing has to cope with such a
  // selection.
  l.selected = 5;
  list_draw(l);
  Pixels shot = xfixture::grab(s, 0, 0, 400, 120);
  ASSERT_TRUE(shot.ok());
  const Rgb black{0, 0, 0};
  const XFontStruct* f = s.set.styles[0].font;
  const std::string full = "a very long cell that overflows";
  // The cell's text is worked out again with the real font. It has to fit in 62 pixels, and one
  // more letter must not, which makes it the longest possible prefix.
  std::string shown = shorten_with_dots(f, full, 62);
  size_t kept = shown.size() - 2;
  EXPECT_EQ(shown, full.substr(0, kept) + "..");
  EXPECT_LE(text_width(f, shown), 62);
  EXPECT_GT(text_width(f, full.substr(0, kept + 1) + ".."), 62);
  // Column A text: x 7..(7 + width); nothing beyond it, column B empty.
  int end = 7 + text_width(f, shown);
  EXPECT_GT(shot.count(black, 7, 22, end, 40), 20);
  // This strip runs from the end of the shortened text through column B up to 87, so it catches
  // both overflow from A and text in the narrow column.
  EXPECT_EQ(shot.count(black, end + 1, 22, 87, 40), 0);
  EXPECT_GT(shot.count(black, 92, 22, 110, 40), 5);  // column C "ok"
  close_screen(s);
}

TEST(list_view_test, list_layouts_and_icons_highlight_the_selected_item) {
  TestWindow s;
  ASSERT_TRUE(widget_window_open(s, 400, 260));
  const Rgb sel{180, 205, 240}, white{255, 255, 255}, face{240, 240, 240};
  struct Case { ListViewMode mode; int sx, sy, other_y; };
  // The points are the middles of rows of 20 and 30 pixels that start at y 12: item 2 in List is
  // at 12 + 40 + 10 = 62. At x 300 there is neither text nor icon.
  const Case cases[] = {
      // widget at (10, 10), selected = 2
      {ListViewMode::List, 300, 12 + 2 * 20 + 10, 12 + 10},
      {ListViewMode::LargeList, 300, 12 + 2 * 30 + 15, 12 + 15},
  };
  for (const Case& c : cases) {
    // Both modes draw into one window without clearing it, so each draw has to paint over what the
    // last one left.
    ListView l = list_on(s, 10, 10, 380, 240);
    l.view_mode = c.mode;
    l.selected = 2;
    list_draw(l);
    Pixels shot = xfixture::grab(s, 0, 0, 400, 260);
    ASSERT_TRUE(shot.ok());
    EXPECT_TRUE(same(shot.at(c.sx, c.sy), sel));
    EXPECT_TRUE(same(shot.at(c.sx, c.other_y), white));
    EXPECT_TRUE(same(shot.at(22, c.other_y), face));  // icon box
  }
  // Icons: 380 / 78 = 4 per line; item 5 is in line 1, column 1.
  ListView l = list_on(s, 10, 10, 380, 240);
  l.view_mode = ListViewMode::Icons;
  l.selected = 5;
  list_draw(l);
  Pixels shot = xfixture::grab(s, 0, 0, 400, 260);
  ASSERT_TRUE(shot.ok());
  // Item 5 is 1 * 4 + 1, so its cell is one step of 78 across and one of 66 down, and the
  // highlight begins 4 pixels inside.
  int cx = 10 + 78 + 4, cy = 10 + 66 + 4;
  // The corner of the cell shows the highlight, while the icon box covers it further in. Item 0
  // has the same box on a white ground.
  EXPECT_TRUE(same(shot.at(cx + 2, cy + 2), sel));
  EXPECT_TRUE(same(shot.at(cx + 37, cy + 20), face));  // icon box
  EXPECT_TRUE(same(shot.at(14 + 2, 14 + 2), white));   // item 0
  EXPECT_TRUE(same(shot.at(14 + 37, 14 + 20), face));
  close_screen(s);
}

TEST(list_view_test, disabled_list_draws_text_in_disabled_colour) {
  TestWindow s;
  ASSERT_TRUE(widget_window_open(s, 400, 260));
  ListView l = list_on(s, 10, 10, 380, 200);
  l.head.enabled = false;
  l.disabled_colour = {200, 30, 30};
  list_draw(l);
  Pixels shot = xfixture::grab(s, 0, 0, 400, 260);
  ASSERT_TRUE(shot.ok());
  // The area covers row 1, y 50 to 67, which is not selected, so neither the header nor the band
  // of row 0 disturbs the count.
  EXPECT_GT(shot.count({200, 30, 30}, 17, 50, 100, 68), 10);
  EXPECT_EQ(shot.count({0, 0, 0}, 17, 50, 100, 68), 0);
  // The shared style keeps its black text; the disabled colour applies to this drawing alone.
  EXPECT_EQ(s.set.styles[0].colours[role_text], (Rgb{0, 0, 0}));
  close_screen(s);
}

TEST(list_view_test, constructor_takes_colours_from_the_theme) {
  // It has to exist before list_create, which is where the theme's colours are read.
  scoped::NumberedTheme numbered;
  const Theme& t = numbered.theme;
  StyleSet set;
  ListView l;
  list_create(l, nullptr, 0, 0, nullptr, &set, 0, 0, 300, 200);
  EXPECT_EQ(l.background_colour, t.colors[slot_background]);
  EXPECT_EQ(l.selection_colour, (Rgb{180, 205, 240}));  // not themed
  EXPECT_EQ(l.grid_colour, t.colors[slot_border]);
  EXPECT_EQ(l.disabled_colour, t.colors[slot_muted]);
}

TEST(list_view_test, rounded_look_keeps_selection_and_grid_core_drawn) {
  TestWindow s;
  ASSERT_TRUE(widget_window_open(s, 400, 260));
  // Set before drawing, because the look is a shared setting and not part of the list.
  scoped::LookGuard look(true);
  ListView l = list_on(s, 10, 10, 380, 200);
  l.selected = 0;
  list_draw(l);
  Pixels shot = xfixture::grab(s, 0, 0, 400, 260);
  ASSERT_TRUE(shot.ok());
  EXPECT_TRUE(same(shot.at(360, 40), (Rgb{180, 205, 240})));
  EXPECT_TRUE(same(shot.at(360, 68), (Rgb{215, 215, 215})));
  // The panel's exact shade may differ in this look, so the check asks just that something covers
  // the white background.
  EXPECT_FALSE(same(shot.at(12 + 65, 20), (Rgb{255, 255, 255})));  // panel
  close_screen(s);
}
