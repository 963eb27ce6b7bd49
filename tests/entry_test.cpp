// Text entry: editing rules, pointer selection, scrolling, and the pixels of
// caret, focus frame, placeholder and masked text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "draw/styles.h"
#include "shell/themes.h"
#include "tests/draw_alone.h"
#include "tests/scoped.h"
#include "tests/x_fixture.h"
#include "widgets/entry.h"

namespace {

// For plain letters and digits the X keysym equals the character code, so 'a' can stand here as a
// keysym and the tests below can build one from any digit.
constexpr KeySym k_return = 0xff0d, k_kp_enter = 0xff8d, k_left = 0xff51,
                 k_right = 0xff53, k_home = 0xff50, k_end = 0xff57,
                 k_backspace = 0xff08, k_delete = 0xffff, k_tab = 0xff09,
                 k_escape = 0xff1b, k_a = 'a';

// A 60 x 34 field at (70, 545) without a server: 8 px per byte, pad 8.
Entry make_entry(StyleSet& set, const std::string& text) {
  // Keys are refused on an unfocused field, so the focus is set here and the tests about focus
  // clear it again. The hooks stay unset: a test that counts calls installs its own afterwards.
  Entry e;
  entry_create(e, nullptr, 0, 0, nullptr, &set, 70, 545, 60, 34);
  entry_set_text(e, text);
  e.head.focused = true;
  return e;
}

// The keysym and the bytes it typed are kept apart because the field looks at both: Left comes
// with no bytes, and one key may bring several, as "xyz" does below.
struct Key {
  KeySym sym;
  std::string typed;
};

// A printable key as the server reports it.
Key ch(const std::string& s) { return {static_cast<KeySym>(s.empty() ? 0 : s[0]), s}; }

}  // namespace

TEST(entry_test, constructor_defaults) {
  StyleSet set;
  Entry e;
  entry_create(e, nullptr, 0, 0, nullptr, &set, 70, 545, 60, 34);
  EXPECT_EQ(e.head.kind, "GtkEntry");
  EXPECT_EQ(e.head.text, "Sample text");
  // "Sample text" is 11 bytes, so caret and anchor both start at its end, with nothing selected.
  EXPECT_EQ(e.caret, 11);
  EXPECT_EQ(e.anchor, 11);
  // The initial text is 88 px wide in 44 px of room, yet the scroll starts at 0. Only a later
  // entry_set_text or key brings the end into view; the same text through entry_set_text would
  // give 88 - 44 = 44.
  EXPECT_EQ(e.scroll_x, 0);
  EXPECT_EQ(e.placeholder, "Type here...");
  EXPECT_TRUE(e.head.visible && e.head.enabled && !e.head.focused);
  EXPECT_TRUE(e.editable && e.caret_shown);
  EXPECT_FALSE(e.masked || e.reveal || e.digits_only || e.selecting);
  EXPECT_EQ(e.max_length, 0);
  EXPECT_EQ(e.face_colour, (Rgb{255, 255, 255}));
  EXPECT_EQ(e.disabled_face_colour, (Rgb{235, 235, 235}));
  EXPECT_EQ(e.focus_colour, (Rgb{60, 120, 200}));
  EXPECT_EQ(e.selection_colour, (Rgb{180, 205, 245}));
  EXPECT_EQ(e.placeholder_colour, (Rgb{150, 150, 150}));
  EXPECT_EQ(e.disabled_colour, (Rgb{140, 140, 140}));
  EXPECT_EQ(e.caret_colour, (Rgb{20, 20, 20}));
}

TEST(entry_test, set_text_filters_cuts_and_moves_the_caret_silently) {
  StyleSet set;
  struct Case {
    bool digits; int case_mode, max_len; std::string in, want;
  };
  // The limit counts the bytes that survive the filter, not those of the input: "x1y2z3" with
  // digits only and a limit of 2 gives "12", where cutting first would leave "1".
  const Case cases[] = {
      {false, 0, 0, "20", "20"},
      {true, 0, 0, "a1b2", "12"},
      {false, 1, 0, "aZ-q9", "AZ-Q9"},
      {false, 2, 0, "aZ-Q9", "az-q9"},
      {false, 0, 3, "abcdef", "abc"},
      {true, 0, 2, "x1y2z3", "12"},
      {false, 0, 0, "", ""},
      {false, 0, 0, "tab\there", "tab\there"},  // no other byte is filtered
  };
  for (const Case& c : cases) {
    Entry e = make_entry(set, "");
    // The rules go in after the entry is made with an empty text, so the one entry_set_text below
    // is what applies them.
    e.digits_only = c.digits;
    e.case_mode = c.case_mode;
    e.max_length = c.max_len;
    int changes = 0;
    e.on_change = [&] { ++changes; };
    // A leftover scroll, far beyond what any case needs, which entry_set_text has to discard
    // before it works out the new one.
    e.scroll_x = 99;
    entry_set_text(e, c.in);
    EXPECT_EQ(e.head.text, c.want) << c.in;
    EXPECT_EQ(e.caret, static_cast<int>(c.want.size()));
    EXPECT_EQ(e.anchor, e.caret);
    // Restarted from 0, then scrolled just enough to show the caret.
    EXPECT_EQ(e.scroll_x, std::max(0, 8 * static_cast<int>(c.want.size()) - 44));
    EXPECT_EQ(changes, 0);
  }
  Entry e = make_entry(set, "abcdefghij");  // 80 px in 44: scrolled to the end
  // The room is the width less a pad on each side, 60 - 2 * 8 = 44, so ten bytes scroll by 80 - 44
  // = 36.
  EXPECT_EQ(e.scroll_x, 36);
}

TEST(entry_test, editing_sequences) {
  StyleSet set;
  struct Case {
    const char* name;
    std::string text;
    // The anchor is the fixed end of the selection and the caret the moving one, so either may be
    // the greater. Anchor 3 with caret 1 in "abcde" selects "bc", and Backspace leaves "ade" with
    // both at 1.
    int anchor, caret;  // -1: leave as entry_set_text put them
    int max_len; bool digits; int case_mode;
    std::vector<Key> keys;
    // What entry_key returned for the last key of the sequence; true means the field took the key,
    // even when the text stayed as it was.
    bool last_result;
    std::string want;
    // Changes are counted by key, not by byte: "xyz" from one key is one change. A typed key
    // counts even when the filter or the limit drops its byte, while Backspace at 0 and Delete at
    // the end count nothing.
    int want_caret, want_anchor, want_changes;
  };
  // The selection goes before the limit and the filter are applied. "abc" fully selected with a
  // limit of 3 therefore still takes "z", and a refused "x" over a selected "12" leaves an empty
  // text. The length 5 given with "ab\0cd" is needed, since a string built from the literal alone
  // would stop at the NUL and never hold the bytes to be ignored. A lone tab is refused, but a tab
  // inside "a\tb" is skipped and the rest goes in.
  const Case cases[] = {
      {"type over whole selection", "20", 0, 2, 0, false, 0, {ch("5")}, true, "5", 1, 1, 1},
      {"type at end", "20", -1, -1, 0, false, 0, {ch("0")}, true, "200", 3, 3, 1},
      {"type in middle", "ac", 1, 1, 0, false, 0, {ch("b")}, true, "abc", 2, 2, 1},
      {"several bytes at once", "", -1, -1, 0, false, 0, {{k_a, "xyz"}}, true, "xyz", 3, 3, 1},
      {"bytes after NUL ignored", "", -1, -1, 0, false, 0,
       {{k_a, std::string("ab\0cd", 5)}}, true, "ab", 2, 2, 1},
      {"control byte inside skipped", "", -1, -1, 0, false, 0, {{k_a, "a\tb"}}, true, "ab", 2, 2, 1},
      {"backspace at 0", "abc", 0, 0, 0, false, 0, {{k_backspace, "\b"}}, true, "abc", 0, 0, 0},
      {"backspace inside", "abc", 2, 2, 0, false, 0, {{k_backspace, "\b"}}, true, "ac", 1, 1, 1},
      {"backspace selection", "abcde", 3, 1, 0, false, 0, {{k_backspace, ""}}, true, "ade", 1, 1, 1},
      {"delete at end", "abc", -1, -1, 0, false, 0, {{k_delete, ""}}, true, "abc", 3, 3, 0},
      {"delete inside", "abc", 1, 1, 0, false, 0, {{k_delete, ""}}, true, "ac", 1, 1, 1},
      {"delete selection", "abcde", 1, 4, 0, false, 0, {{k_delete, ""}}, true, "ae", 1, 1, 1},
      {"max length reached", "abc", -1, -1, 3, false, 0, {ch("d")}, true, "abc", 3, 3, 1},
      {"max length stops mid-string", "a", -1, -1, 3, false, 0, {{k_a, "bcde"}}, true, "abc", 3, 3, 1},
      {"max length after selection delete", "abc", 0, 3, 3, false, 0, {ch("z")}, true, "z", 1, 1, 1},
      {"digits only refuses letter", "12", -1, -1, 0, true, 0, {ch("x")}, true, "12", 2, 2, 1},
      {"digits only takes digit", "12", -1, -1, 0, true, 0, {ch("7")}, true, "127", 3, 3, 1},
      {"filtered byte still deletes selection", "12", 0, 2, 0, true, 0, {ch("x")}, true, "", 0, 0, 1},
      {"upper case", "", -1, -1, 0, false, 1, {ch("a"), ch("B"), ch("1")}, true, "AB1", 3, 3, 3},
      {"lower case", "", -1, -1, 0, false, 2, {ch("Q"), ch("r")}, true, "qr", 2, 2, 2},
      {"tab refused", "ab", -1, -1, 0, false, 0, {{k_tab, "\t"}}, false, "ab", 2, 2, 0},
      {"escape refused", "ab", -1, -1, 0, false, 0, {{k_escape, "\x1b"}}, false, "ab", 2, 2, 0},
      {"no bytes refused", "ab", 0, 2, 0, false, 0, {{0xffe1, ""}}, false, "ab", 2, 0, 0},
      {"left collapses selection", "abcde", 1, 4, 0, false, 0, {{k_left, ""}}, true, "abcde", 1, 1, 0},
      {"right collapses selection", "abcde", 4, 1, 0, false, 0, {{k_right, ""}}, true, "abcde", 4, 4, 0},
      {"left at 0", "ab", 0, 0, 0, false, 0, {{k_left, ""}}, true, "ab", 0, 0, 0},
      {"right at end", "ab", -1, -1, 0, false, 0, {{k_right, ""}}, true, "ab", 2, 2, 0},
      {"left then right", "abc", -1, -1, 0, false, 0, {{k_left, ""}, {k_left, ""}, {k_right, ""}}, true, "abc", 2, 2, 0},
      {"home", "abc", 1, 2, 0, false, 0, {{k_home, ""}}, true, "abc", 0, 0, 0},
      {"end", "abc", 0, 1, 0, false, 0, {{k_end, ""}}, true, "abc", 3, 3, 0},
      {"edit after home", "bc", -1, -1, 0, false, 0, {{k_home, ""}, ch("a")}, true, "abc", 1, 1, 1},
  };
  for (const Case& c : cases) {
    Entry e = make_entry(set, c.text);
    e.max_length = c.max_len;
    e.digits_only = c.digits;
    e.case_mode = c.case_mode;
    // Set directly, without an entry function, so no scrolling or hook comes into play before the
    // first key.
    if (c.anchor >= 0) e.anchor = c.anchor;
    if (c.caret >= 0) e.caret = c.caret;
    int changes = 0, activations = 0;
    e.on_change = [&] { ++changes; };
    e.on_activate = [&] { ++activations; };
    bool r = false;
    // Each key overwrites the result of the one before it, so only the last is compared; the
    // change counter covers the whole sequence.
    for (const Key& k : c.keys) r = entry_key(e, k.sym, k.typed);
    EXPECT_EQ(r, c.last_result) << c.name;
    EXPECT_EQ(e.head.text, c.want) << c.name;
    EXPECT_EQ(e.caret, c.want_caret) << c.name;
    EXPECT_EQ(e.anchor, c.want_anchor) << c.name;
    EXPECT_EQ(changes, c.want_changes) << c.name;
    EXPECT_EQ(activations, 0) << c.name;
  }
}

TEST(entry_test, return_and_kp_enter_activate_even_when_empty) {
  StyleSet set;
  for (KeySym k : {k_return, k_kp_enter}) {
    Entry e = make_entry(set, "");
    // Activation has to work in a read-only field too, and the "\r" that comes with the key must
    // not end up in the text, hence the count of 0 changes.
    e.editable = false;
    int activations = 0, changes = 0;
    e.on_activate = [&] { ++activations; };
    e.on_change = [&] { ++changes; };
    EXPECT_TRUE(entry_key(e, k, "\r"));
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(changes, 0);
    e.on_activate = nullptr;
    EXPECT_TRUE(entry_key(e, k, "\r"));  // an empty hook is skipped
  }
}

TEST(entry_test, keys_need_focus_and_enabled_edits_need_editable) {
  StyleSet set;
  Entry e = make_entry(set, "abc");
  e.head.focused = false;
  // Switched off so that a key that gets through can be noticed: the refused ones below must leave
  // the caret as it was.
  e.caret_shown = false;
  EXPECT_FALSE(entry_key(e, k_return, "\r"));
  EXPECT_FALSE(entry_key(e, 'x', "x"));
  EXPECT_FALSE(e.caret_shown);
  e.head.focused = true;
  e.head.enabled = false;
  EXPECT_FALSE(entry_key(e, k_left, ""));
  e.head.enabled = true;
  e.editable = false;
  EXPECT_FALSE(entry_key(e, 'x', "x"));
  EXPECT_FALSE(entry_key(e, k_backspace, "\b"));
  EXPECT_FALSE(entry_key(e, k_delete, ""));
  // The caret was still off at the last check and every key since then was refused, yet it is on
  // now. A false result therefore does not mean that the field was left untouched.
  EXPECT_TRUE(e.caret_shown);
  EXPECT_EQ(e.head.text, "abc");
  EXPECT_TRUE(entry_key(e, k_left, ""));  // navigation still works
  // entry_set_text left the caret at 3, the end of "abc", and the edits refused above did not move
  // it, so one Left gives 2.
  EXPECT_EQ(e.caret, 2);
}

TEST(entry_test, sixth_character_scrolls_so_the_caret_stays_at_the_inset) {
  StyleSet set;
  Entry e = make_entry(set, "");
  EXPECT_EQ(entry_text_pad(), 8);
  // Five bytes take 40 of the 44 px and need no scroll. The sixth makes 48, so the text moves by
  // 4, and each further byte adds its whole 8.
  const int want_scroll[] = {0, 0, 0, 0, 0, 4, 12, 20};
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(entry_key(e, '1' + i, std::string(1, static_cast<char>('1' + i))));
    EXPECT_EQ(e.scroll_x, want_scroll[i]) << "after " << i + 1;
    // The caret's place in the window: after six bytes it is 78 + 48 - 4 = 122, which is x1 - 8
    // for the right edge at 130.
    int caret_x = entry_text_origin(e) + entry_char_x(e, e.caret) - e.scroll_x;
    EXPECT_LE(caret_x, e.head.x1 - 8);
    EXPECT_GE(caret_x, e.head.x0 + 8);
  }
  entry_key(e, k_home, "");
  EXPECT_EQ(e.scroll_x, 0);
  entry_key(e, k_end, "");
  EXPECT_EQ(e.scroll_x, 20);
  // One Left for each of the eight bytes. The text has to scroll back along with the caret, or the
  // caret would leave the field on the left.
  for (int i = 0; i < 8; ++i) entry_key(e, k_left, "");
  EXPECT_EQ(e.caret, 0);
  EXPECT_EQ(e.scroll_x, 0);
}

TEST(entry_test, char_x_origin_and_alignment) {
  StyleSet set;
  Entry e;
  entry_create(e, nullptr, 0, 0, nullptr, &set, 10, 0, 100, 30);
  entry_set_text(e, "ab");
  // Positions outside the text are clamped rather than refused, so -1 counts as 0.
  EXPECT_EQ(entry_char_x(e, -1), 0);
  EXPECT_EQ(entry_char_x(e, 0), 0);
  EXPECT_EQ(entry_char_x(e, 1), 8);
  EXPECT_EQ(entry_char_x(e, 5), 16);  // clamped to the length
  struct Case { int alignment; std::string text; int want; };
  // The room is 100 - 16 = 84 px from x 18. "ab" takes 16 and leaves 68, so centring adds 34 and
  // right alignment 68; "abc" leaves 60 and centring adds 30. An unknown alignment, an empty text
  // and one wider than the room (12 bytes, 96 px) all start at the left inset.
  const Case cases[] = {
      {0, "ab", 18}, {1, "ab", 18 + 34}, {2, "ab", 18 + 68}, {-1, "ab", 18},
      {1, "abc", 18 + 30}, {2, "", 18}, {2, "0123456789ab", 18},  // too wide
  };
  for (const Case& c : cases) {
    e.alignment = c.alignment;
    entry_set_text(e, c.text);
    EXPECT_EQ(entry_text_origin(e), c.want) << c.alignment << " " << c.text;
  }
}

TEST(entry_test, nearest_position_prefers_the_smaller_on_ties) {
  StyleSet set;
  Entry e;
  entry_create(e, nullptr, 0, 0, nullptr, &set, 0, 0, 200, 30);
  entry_set_text(e, "abcd");  // origin 8, positions at 8, 16, 24, 32, 40
  struct Case { int x, scroll, want; };
  // x 12 lies halfway between positions 0 and 1 and goes to 0, while 13 goes to 1; 20 and 21
  // repeat this one byte further on. Points beyond either end take the nearest end. With a scroll
  // of 16, x 8 falls on text offset 16 and so on position 2.
  const Case cases[] = {
      {-50, 0, 0}, {8, 0, 0}, {11, 0, 0}, {12, 0, 0}, {13, 0, 1},
      {20, 0, 1}, {21, 0, 2}, {40, 0, 4}, {300, 0, 4}, {8, 16, 2},
  };
  for (const Case& c : cases) {
    e.scroll_x = c.scroll;
    EXPECT_EQ(entry_nearest_position(e, c.x), c.want) << c.x;
  }
}

TEST(entry_test, press_places_caret_and_drag_selects) {
  StyleSet set;
  Entry e = make_entry(set, "20");  // origin 78; positions 78, 86, 94
  e.head.focused = false;
  e.caret_shown = false;
  // Position 0 is the nearest one here, although the point lies in the padding and not on a byte.
  EXPECT_TRUE(entry_press(e, 71, 560, 1));  // left of the text origin
  EXPECT_TRUE(e.head.focused && e.caret_shown && e.selecting);
  EXPECT_EQ(e.caret, 0);
  EXPECT_EQ(e.anchor, 0);
  EXPECT_TRUE(entry_drag_to(e, 125));  // past the end
  EXPECT_EQ(e.caret, 2);
  EXPECT_EQ(e.anchor, 0);
  // Releasing another button must not end the drag, so the release of button 1 that follows still
  // finds one to finish.
  EXPECT_FALSE(entry_release(e, 3));
  EXPECT_TRUE(entry_release(e, 1));
  EXPECT_FALSE(e.selecting);
  // The drag is already over, so the same release has nothing left to end.
  EXPECT_FALSE(entry_release(e, 1));
  EXPECT_FALSE(entry_drag_to(e, 70));  // no longer selecting: ignored
  EXPECT_EQ(e.caret, 2);
  EXPECT_TRUE(entry_key(e, '5', "5"));  // typing replaces the dragged selection
  EXPECT_EQ(e.head.text, "5");
  EXPECT_EQ(e.caret, 1);
  // The field spans 70 to 70 + 60 = 130 and 545 to 545 + 34 = 579, and this is its bottom right
  // corner. The press also drops the caret after the single byte, the nearest position.
  EXPECT_TRUE(entry_press(e, 130, 579, 1));  // both edges are inside
  EXPECT_EQ(e.caret, 1);
  EXPECT_TRUE(e.head.focused);
}

// A motion changes the field only while a press on it drags the selection:
// the caret follows the pointer, and the text scrolls to keep it in view.
// "123456789" in the 60 px field: origin 78, 8 px a byte, five bytes shown.
TEST(entry_test, motion_says_whether_the_selection_changes) {
  const struct {
    const char* what;
    bool selecting;
    int press_x, x;
    // Both what entry_drag_to should return and whether caret or scroll should really move; the
    // loop holds the two against each other.
    bool changed;
  } cases[] = {
      {"no drag", false, 80, 120, false},
      {"a drag to where it began", true, 80, 80, false},
      {"a drag within the same byte's half", true, 80, 81, false},
      {"a drag to the next byte", true, 80, 88, true},
      {"a drag past the right edge", true, 80, 300, true},
      {"a drag past the left edge, at the start", true, 78, -50, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StyleSet set;
    Entry e = make_entry(set, "123456789");
    // entry_set_text left the caret at 9 and the scroll at 72 - 44 = 28. Both go back to the start
    // so that the x values of the cases count from the first byte.
    e.caret = e.anchor = 0;
    e.scroll_x = 0;
    if (c.selecting) {
      ASSERT_TRUE(entry_press(e, c.press_x, 560, 1));
    }
    // Taken after the press, which may move the caret itself, so that only the effect of the
    // motion is compared.
    int caret = e.caret, scroll = e.scroll_x;
    EXPECT_EQ(entry_drag_to(e, c.x), c.changed);
    // From a press at 80, x 81 is still nearest to position 0, while 88 is 10 px into the text and
    // nearest to 1. At 300 the caret goes to 9 and the text has to scroll; at -50 both are already
    // at 0, so nothing changes.
    EXPECT_EQ(e.caret != caret || e.scroll_x != scroll, c.changed);
    EXPECT_EQ(e.anchor, 0);
  }
}

TEST(entry_test, select_all_on_click_and_refused_presses) {
  StyleSet set;
  Entry e = make_entry(set, "20");
  e.head.focused = false;
  e.select_all_on_click = true;
  // Each refused press has one thing wrong: x 69 is left of 70, y 580 is below 579, button 3 is
  // the wrong button, and then the field is disabled and after that hidden.
  EXPECT_FALSE(entry_press(e, 69, 560, 1));
  EXPECT_FALSE(entry_press(e, 100, 580, 1));
  EXPECT_FALSE(entry_press(e, 100, 560, 3));
  e.head.enabled = false;
  EXPECT_FALSE(entry_press(e, 100, 560, 1));
  e.head.enabled = true;
  e.head.visible = false;
  EXPECT_FALSE(entry_press(e, 100, 560, 1));
  e.head.visible = true;
  // The presses refused above must not have taken the focus or begun a drag on their way out.
  EXPECT_FALSE(e.head.focused || e.selecting);
  EXPECT_TRUE(entry_press(e, 80, 560, 1));
  // x 80 is nearest to position 0, so a plain press would put the caret there. Here the whole text
  // is selected, and the key below replaces it.
  EXPECT_EQ(e.anchor, 0);
  EXPECT_EQ(e.caret, 2);
  EXPECT_TRUE(entry_key(e, '5', "5"));
  EXPECT_EQ(e.head.text, "5");
  EXPECT_EQ(e.caret, 1);
}

// ---- pixels under the private X server

namespace {

using xfixture::Pixels;
using xfixture::same;
using xfixture::TestWindow;
using xfixture::widget_window_open;

// Offsets in the pixel tests are multiples of this one width, so they hold only while every
// character of the font is as wide as "x".
int char_w(const TestWindow& s) { return text_width(s.set.styles[0].font, "x"); }

// The application's field at (70, 545), 60 x 34.
Entry field(TestWindow& s, const std::string& text) {
  Entry e;
  // At y 45 the field fits the 120 px high test window; its right edge is at 130 and its bottom at
  // 79.
  entry_create(e, s.d, s.scr, s.w, s.gc, &s.set, 70, 45, 60, 34);
  entry_set_text(e, text);
  return e;
}

}  // namespace

TEST(entry_test, focused_field_draws_caret_and_focus_frame) {
  TestWindow s;
  ASSERT_TRUE(widget_window_open(s, 200, 120));
  Entry e = field(s, "20");
  const Rgb white{255, 255, 255}, black{0, 0, 0}, caret{20, 20, 20},
      focus{60, 120, 200};
  entry_draw(e);  // unfocused: plain frame, no caret
  Pixels before = xfixture::grab(s, 0, 0, 200, 120);
  ASSERT_TRUE(before.ok());
  // Where the caret belongs after both digits: left edge, inset, then two characters. The same
  // column is sampled without and with the focus.
  int cx = 70 + 8 + 2 * char_w(s);
  EXPECT_TRUE(same(before.at(100, 45), black));    // frame top edge
  EXPECT_TRUE(same(before.at(100, 50), white));    // face
  EXPECT_TRUE(same(before.at(cx, 52), white));
  EXPECT_GT(before.count(black, 78, 55, cx, 72), 10);  // the digits

  e.head.focused = true;
  entry_draw(e);
  Pixels after = xfixture::grab(s, 0, 0, 200, 120);
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(same(after.at(100, 45), focus));
  for (int y = 50; y <= 73; ++y) EXPECT_TRUE(same(after.at(cx, y), caret)) << y;
  EXPECT_TRUE(same(after.at(cx, 48), white));  // stops 5 px from the edges
  // The caret is a thin line: it covers cx but must not reach three pixels further.
  EXPECT_TRUE(same(after.at(cx + 3, 52), white));
}

TEST(entry_test, placeholder_selection_and_disabled_face) {
  TestWindow s;
  ASSERT_TRUE(widget_window_open(s, 200, 120));
  const Rgb ph{150, 150, 150}, sel{180, 205, 245}, black{0, 0, 0};
  Entry e = field(s, "");
  e.placeholder = "Top";
  entry_draw(e);
  Pixels a = xfixture::grab(s, 0, 0, 200, 120);
  ASSERT_TRUE(a.ok());
  EXPECT_GT(a.count(ph, 78, 50, 78 + 3 * char_w(s), 75), 10);
  // The rectangle lies inside the frame, whose own black lines would otherwise be counted. No
  // black in it means the hint is not drawn in the text colour.
  EXPECT_EQ(a.count(black, 74, 49, 126, 75), 0);

  entry_set_text(e, "2048");
  e.head.focused = true;
  e.anchor = 1;
  e.caret = 3;
  entry_draw(e);
  Pixels b = xfixture::grab(s, 0, 0, 200, 120);
  ASSERT_TRUE(b.ok());
  // The left and right ends of the selected bytes 1 and 2. The samples sit a little inside the
  // band, away from its ends and from the caret, which stands at v.
  int u = 78 + char_w(s), v = 78 + 3 * char_w(s);
  EXPECT_TRUE(same(b.at(u + 1, 50), sel));  // from y0 + 4 ...
  EXPECT_TRUE(same(b.at(v - 3, 74), sel));  // ... to y1 - 5
  EXPECT_FALSE(same(b.at(u - 1, 50), sel));
  EXPECT_FALSE(same(b.at(u + 1, 48), sel));

  e.head.enabled = false;
  // With the anchor on the caret there is no selection, so its band cannot cover the disabled face
  // that is sampled next.
  e.anchor = e.caret;
  entry_draw(e);
  Pixels c = xfixture::grab(s, 0, 0, 200, 120);
  ASSERT_TRUE(c.ok());
  EXPECT_TRUE(same(c.at(120, 50), (Rgb{235, 235, 235})));
  EXPECT_GT(c.count({140, 140, 140}, 78, 50, 78 + 4 * char_w(s), 75), 10);
  // The entry still has its focus flag here, so it is the disabled state alone that keeps the
  // caret away.
  EXPECT_EQ(c.count({20, 20, 20}, 74, 49, 126, 75), 0);  // no caret
}

TEST(entry_test, masked_text_draws_stars_in_the_real_positions) {
  TestWindow s;
  ASSERT_TRUE(widget_window_open(s, 200, 120));
  auto render = [&](const std::string& text, bool masked, bool reveal,
                    Pixels& shot) {
    // Each render draws a new, unfocused entry at the same place over the last one. The
    // comparisons therefore also rely on entry_draw repainting all of the field.
    Entry e = field(s, text);
    e.masked = masked;
    e.reveal = reveal;
    entry_draw(e);
    shot = xfixture::grab(s, 70, 45, 60, 34);
  };
  Pixels masked, stars, revealed, clear;
  render("abc", true, false, masked);
  render("***", false, false, stars);
  render("abc", true, true, revealed);
  render("abc", false, false, clear);
  ASSERT_TRUE(masked.ok() && stars.ok() && revealed.ok() && clear.ok());
  // Three pairs are compared pixel by pixel: masked "abc" with a plain "***", revealed with plain,
  // and masked with plain.
  int differ_stars = 0, differ_clear = 0, differ_masked_clear = 0;
  for (int y = 0; y < 34; ++y)
    for (int x = 0; x < 60; ++x) {
      differ_stars += !(masked.at(x, y) == stars.at(x, y));
      differ_clear += !(revealed.at(x, y) == clear.at(x, y));
      differ_masked_clear += !(masked.at(x, y) == clear.at(x, y));
    }
  EXPECT_EQ(differ_stars, 0);
  EXPECT_EQ(differ_clear, 0);
  // Guards the two equalities above, which would also hold if no text were drawn at all.
  EXPECT_GT(differ_masked_clear, 5);
}

TEST(entry_test, scrolled_text_leaves_the_left_inset_clear) {
  TestWindow s;
  ASSERT_TRUE(widget_window_open(s, 200, 120));
  Entry e = field(s, "0123456789012345");  // far wider than the field
  e.head.focused = true;
  // entry_set_text puts the caret after the sixteenth byte, so the scroll is the full text width
  // less the 44 px of room.
  EXPECT_EQ(e.scroll_x, 16 * char_w(s) - 44);
  entry_draw(e);
  Pixels shot = xfixture::grab(s, 0, 0, 200, 120);
  ASSERT_TRUE(shot.ok());
  const Rgb black{0, 0, 0};
  // Bytes are drawn only when they reach past x0 + 3 and start before x1 - 3.
  EXPECT_EQ(shot.count(black, 60, 50, 67, 75), 0);
  EXPECT_EQ(shot.count(black, 131, 50, 140, 75), 0);
  // Shows that text is really drawn between the insets, without which the two empty margins would
  // prove nothing.
  EXPECT_GT(shot.count(black, 100, 50, 122, 75), 10);
  // The caret sits at the right inset, x1 - 8.
  EXPECT_TRUE(same(shot.at(122, 60), (Rgb{20, 20, 20})));
}

TEST(entry_test, rounded_look_widens_the_inset_and_rounds_the_hit_area) {
  StyleSet set;
  Entry e = make_entry(set, "20");
  e.head.focused = false;
  scoped::LookGuard look(true);
  EXPECT_EQ(entry_text_pad(), 14);  // round(16 * 0.9)
  // The entry was made before the look changed, yet its origin is now 70 + 14 = 84: the inset is
  // worked out when asked for and not stored in the entry.
  EXPECT_EQ(entry_text_origin(e), 84);
  // The corner of the rectangle lies outside its rounded corner. At 78, which is 70 plus the
  // radius, the straight top edge has begun and the press counts.
  EXPECT_FALSE(entry_press(e, 70, 545, 1));  // the corner, radius 8
  EXPECT_TRUE(entry_press(e, 78, 545, 1));
  rounded_style.enabled = false;
  EXPECT_EQ(entry_text_pad(), 8);
}

TEST(entry_test, constructor_takes_colours_from_the_theme) {
  // This has to stand before entry_create, which is where the entry takes its colours.
  scoped::NumberedTheme numbered;
  const Theme& t = numbered.theme;
  StyleSet set;
  Entry e;
  entry_create(e, nullptr, 0, 0, nullptr, &set, 0, 0, 60, 34);
  EXPECT_EQ(e.face_colour, t.colors[slot_background]);
  EXPECT_EQ(e.disabled_face_colour, t.colors[slot_surface]);
  EXPECT_EQ(e.focus_colour, t.colors[slot_accent]);
  EXPECT_EQ(e.selection_colour, t.colors[slot_selection]);
  EXPECT_EQ(e.placeholder_colour, t.colors[slot_muted]);
  // The disabled text and the placeholder share one slot here, while constructor_defaults, which
  // sets no theme, expects two different greys.
  EXPECT_EQ(e.disabled_colour, t.colors[slot_muted]);
  EXPECT_EQ(e.caret_colour, t.colors[slot_text]);
}

TEST(entry_test, interior_lies_three_pixels_inside_every_edge) {
  StyleSet set;
  Entry e = make_entry(set, "20");
  // With the edges at 70, 545, 130 and 579, three pixels in gives 73, 548, 127 and 576.
  EXPECT_EQ(entry_interior(e), (Edges{73, 548, 127, 576}));
}

// Typed past the field's width, the text scrolls; at either end the bytes
// cut by the edges are clipped to the interior, clear of the focus frame.
// Drawn once in the text colour and once in the face colour, the window
// may differ only inside the interior. (The rounded look's wider inset
// puts byte edges across the interior's.)
TEST(entry_test, scrolled_text_stays_inside_the_interior) {
  TestWindow s;
  ASSERT_TRUE(widget_window_open(s, 200, 120));
  Style& st = s.set.styles[0];
  // shot() overwrites the window's own style through the reference st, so the original is kept to
  // put back after each round.
  const Style saved = st;
  scoped::LookGuard look;
  // The four rounds are every pairing of look and end: 0 and 1 are plain, 2 and 3 rounded, and the
  // odd ones end with Home.
  for (int k = 0; k < 4; ++k) {
    bool rounded = k >= 2;
    KeySym to = k % 2 ? k_home : k_end;
    rounded_style.enabled = rounded;
    SCOPED_TRACE(std::string(rounded ? "rounded " : "plain ") +
                 (to == k_end ? "End" : "Home"));
    Entry e = field(s, "");
    e.head.focused = true;
    for (char c : std::string("201234567890"))
      ASSERT_TRUE(entry_key(e, static_cast<KeySym>(c), std::string(1, c)));
    ASSERT_TRUE(entry_key(e, to, ""));
    // Colour and allocated pixel must change together, or the style would name one colour and hold
    // the pixel of another. The window is refilled with the same grey each time, so that nothing
    // from the earlier shot counts as a difference.
    auto shot = [&](Rgb text) {
      st.colours[role_text] = text;
      st.pixels[role_text] = alloc_colour(s.d, s.scr, text);
      xfixture::test_window_fill(s, 0x808080);
      entry_draw(e);
      return xfixture::grab(s, 0, 0, 200, 120);
    };
    Pixels shown = shot(saved.colours[role_text]), hidden = shot(e.face_colour);
    // Put back before the assertions and the next round, whose field must start from the true text
    // colour.
    st = saved;
    ASSERT_TRUE(shown.ok() && hidden.ok());
    Edges in = entry_interior(e);
    int inside = 0, outside = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) {
        bool in_x = x >= in.x0 && x < in.x1, in_y = y >= in.y0 && y < in.y1;
        int& n = in_x && in_y ? inside : outside;
        // Frame, face and caret have colours of their own and look alike in both shots, so a pixel
        // that differs was painted by the text.
        n += !(shown.at(x, y) == hidden.at(x, y));
      }
    // Text drawn nowhere would pass the check outside, so enough of it must show inside.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
  }
}

// The field shows about eight characters. Ten thousand before them change
// nothing it shows, and must not make a key, a caret step, a click, a drag
// or the frames after them measure more text than ten do.
TEST(entry_test, a_long_text_edits_with_the_work_of_a_short_one) {
  TestWindow s;
  ASSERT_TRUE(widget_window_open(s, 200, 120));
  struct Run {
    Pixels shown;
    size_t measured = 0;
    unsigned long requests = 0;
    std::string tail;
  };
  auto run = [&](size_t length) {
    std::string text;
    // Both lengths are multiples of ten, so both texts end in "0123456789" and the field shows the
    // same bytes at its right end.
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('0' + i % 10);
    Entry e = field(s, text);
    e.head.focused = true;
    entry_draw(e);
    Run r;
    // Read after the first frame, so that filling the entry and drawing it once, which may well
    // depend on the length, stay out of the count.
    size_t measured = text_width_bytes_given();
    // Xlib numbers its requests in sequence, so the difference of two such readings is the number
    // issued in between. The second is taken before the grab, whose requests do not belong to the
    // field.
    unsigned long requests = XNextRequest(s.d);
    // The text grows to "...7897", Left steps before the new 7, Backspace removes the 9 and Right
    // returns to the end. That leaves "...787", the tail expected below.
    for (Key k : {ch("7"), Key{k_left, ""}, Key{k_backspace, ""},
                  Key{k_right, ""}}) {
      entry_key(e, k.sym, k.typed);
      entry_draw(e);
    }
    entry_press(e, 100, 60, 1);
    entry_drag_to(e, 115);
    entry_release(e, 1);
    entry_draw(e);
    r.measured = text_width_bytes_given() - measured;
    r.requests = XNextRequest(s.d) - requests;
    r.shown = xfixture::grab(s, 70, 45, 60, 34);
    r.tail = e.head.text.substr(e.head.text.size() - 10);
    return r;
  };
  Run brief = run(10), long_text = run(10000);
  ASSERT_TRUE(brief.shown.ok() && long_text.shown.ok());
  EXPECT_EQ(brief.tail, "0123456787");
  EXPECT_EQ(long_text.tail, brief.tail);
  EXPECT_EQ(long_text.shown.words, brief.shown.words);
  EXPECT_EQ(long_text.requests, brief.requests);
  // Equal, not merely close: if even one step measured from the start of the text, the long run
  // would give thousands of bytes more.
  EXPECT_EQ(long_text.measured, brief.measured);
}
