#include "widgets/entry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "draw/boxes.h"
#include "draw/shapes.h"
#include "shell/themes.h"

namespace {

constexpr KeySym key_return = 0xff0d, key_left = 0xff51, key_right = 0xff53,
                 key_home = 0xff50, key_end = 0xff57, key_backspace = 0xff08,
                 key_delete = 0xffff;

int length_of(const Entry& e) { return static_cast<int>(e.head.text.size()); }

const XFontStruct* entry_font(const Entry& e) {
  if (!e.head.styles) return nullptr;
  return find_style(*e.head.styles, e.head.style_name).font;
}

bool printable(unsigned char c) { return c >= 32 && c <= 126; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

char fold_case(const Entry& e, char c) {
  if (e.case_mode == 1 && c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (e.case_mode == 2 && c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
  return c;
}

bool has_selection(const Entry& e) { return e.anchor != e.caret; }

// Removes the selected bytes; the caret and anchor meet at its left end.
void delete_selection(Entry& e) {
  int lo = std::min(e.anchor, e.caret), hi = std::max(e.anchor, e.caret);
  e.head.text.erase(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
  e.caret = e.anchor = lo;
}

}  // namespace

void entry_create(Entry& entry, Display* display, int screen, Window window,
                  GC gc, StyleSet* styles, int x, int y, int width,
                  int height) {
  entry = Entry{};
  widget_init(entry.head, display, screen, window, gc, styles, x, y, width,
              height, "GtkEntry", "Sample text");
  entry.caret = entry.anchor = length_of(entry);
  Entry& e = entry;
  e.face_colour = theme_colour_or(slot_background, e.face_colour);
  e.disabled_face_colour =
      theme_colour_or(slot_surface, e.disabled_face_colour);
  e.focus_colour = theme_colour_or(slot_accent, e.focus_colour);
  e.selection_colour = theme_colour_or(slot_selection, e.selection_colour);
  e.placeholder_colour = theme_colour_or(slot_muted, e.placeholder_colour);
  e.disabled_colour = theme_colour_or(slot_muted, e.disabled_colour);
  e.caret_colour = theme_colour_or(slot_text, e.caret_colour);
}

void entry_set_text(Entry& entry, const std::string& text) {
  std::string s;
  for (char c : text) {
    if (entry.digits_only && !is_digit(static_cast<unsigned char>(c)))
      continue;
    s += fold_case(entry, c);
  }
  if (entry.max_length > 0 &&
      s.size() > static_cast<size_t>(entry.max_length))
    s.resize(static_cast<size_t>(entry.max_length));
  entry.head.text = s;
  entry.caret = entry.anchor = length_of(entry);
  entry.scroll_x = 0;
  entry_scroll_to_caret(entry);
}

// ---- layout arithmetic

int entry_text_pad() {
  if (!rounded_look_active()) return 8;
  int r = std::min(std::max(rounded_style.corner_radius, 0), 40);
  return static_cast<int>(std::lround(r * rounded_style.text_inset_factor));
}

int entry_char_x(const Entry& entry, int n) {
  if (n <= 0) return 0;
  size_t k = std::min(static_cast<size_t>(n), entry.head.text.size());
  return text_width(entry_font(entry), entry.head.text.substr(0, k));
}

int entry_text_origin(const Entry& entry) {
  const Widget& h = entry.head;
  int pad = entry_text_pad();
  int origin = h.x0 + pad;
  if (entry.alignment > 0 && !h.text.empty()) {
    int slack = (h.x1 - h.x0) - 2 * pad - entry_char_x(entry, length_of(entry));
    if (slack > 0) origin += entry.alignment == 1 ? slack >> 1 : slack;
  }
  return origin;
}

void entry_scroll_to_caret(Entry& entry) {
  int cx = entry_char_x(entry, entry.caret);
  int avail = (entry.head.x1 - entry.head.x0) - 2 * entry_text_pad();
  if (cx - entry.scroll_x > avail) entry.scroll_x = cx - avail;
  if (cx < entry.scroll_x) entry.scroll_x = cx;
  if (entry.scroll_x < 0) entry.scroll_x = 0;
}

int entry_nearest_position(const Entry& entry, int px) {
  int a = px - entry_text_origin(entry) + entry.scroll_x;
  int best = 0, best_d = std::abs(a);
  for (int i = 1; i <= length_of(entry); ++i) {
    int d = std::abs(entry_char_x(entry, i) - a);
    if (d < best_d) best = i, best_d = d;
  }
  return best;
}

// ---- behaviour

// Navigation and activation work also on a non-editable entry.
static bool entry_navigate(Entry& e, KeySym keysym) {
  if ((keysym & ~static_cast<KeySym>(0x80)) == key_return) {
    if (e.on_activate) e.on_activate();
    return true;
  }
  if (keysym == key_left) {
    if (has_selection(e)) e.caret = std::min(e.caret, e.anchor);
    else if (e.caret > 0) --e.caret;
  } else if (keysym == key_right) {
    if (has_selection(e)) e.caret = std::max(e.caret, e.anchor);
    else if (e.caret < length_of(e)) ++e.caret;
  } else if (keysym == key_home) {
    e.caret = 0;
  } else if (keysym == key_end) {
    e.caret = length_of(e);
  } else {
    return false;
  }
  e.anchor = e.caret;
  entry_scroll_to_caret(e);
  return true;
}

// Inserts the accepted bytes of typed at the caret, up to its NUL.
static void entry_insert_typed(Entry& e, const std::string& typed) {
  for (char c : typed) {
    if (c == '\0') break;
    auto u = static_cast<unsigned char>(c);
    if (!printable(u) || (e.digits_only && !is_digit(u))) continue;
    if (e.max_length > 0 && length_of(e) >= e.max_length) break;
    e.head.text.insert(static_cast<size_t>(e.caret), 1, fold_case(e, c));
    ++e.caret;
  }
}

// False: the key is not an edit and nothing changed. *unchanged: the key was
// an edit that had nothing to do (BackSpace at 0, Delete at the end).
static bool entry_edit(Entry& e, KeySym keysym, const std::string& typed,
                       bool* unchanged) {
  *unchanged = false;
  if (keysym == key_backspace || keysym == key_delete) {
    if (has_selection(e)) {
      delete_selection(e);
    } else if (keysym == key_backspace) {
      if (e.caret == 0) {
        *unchanged = true;
        return true;
      }
      e.head.text.erase(static_cast<size_t>(--e.caret), 1);
    } else {
      if (e.caret >= length_of(e)) {
        *unchanged = true;
        return true;
      }
      e.head.text.erase(static_cast<size_t>(e.caret), 1);
    }
    return true;
  }
  if (typed.empty() || !printable(static_cast<unsigned char>(typed[0])))
    return false;
  if (has_selection(e)) delete_selection(e);
  entry_insert_typed(e, typed);
  return true;
}

bool entry_key(Entry& entry, KeySym keysym, const std::string& typed) {
  if (!entry.head.focused || !entry.head.enabled) return false;
  entry.caret_shown = true;
  if (entry_navigate(entry, keysym)) return true;
  if (!entry.editable) return false;
  bool unchanged = false;
  if (!entry_edit(entry, keysym, typed, &unchanged)) return false;
  if (unchanged) return true;
  entry.anchor = entry.caret;
  entry_scroll_to_caret(entry);
  if (entry.on_change) entry.on_change();
  return true;
}

bool entry_press(Entry& entry, int px, int py, int pointer_button) {
  Widget& h = entry.head;
  if (!h.visible || !widget_hit(h, px, py) || !h.enabled ||
      pointer_button != 1)
    return false;
  h.focused = true;
  entry.caret_shown = true;
  entry.caret = entry.anchor = entry_nearest_position(entry, px);
  if (entry.select_all_on_click) {
    entry.anchor = 0;
    entry.caret = length_of(entry);
  }
  entry.selecting = true;
  entry_scroll_to_caret(entry);
  return true;
}

void entry_drag_to(Entry& entry, int px) {
  if (!entry.selecting) return;
  entry.caret = entry_nearest_position(entry, px);
  entry_scroll_to_caret(entry);
}

bool entry_release(Entry& entry, int pointer_button) {
  if (pointer_button != 1 || !entry.selecting) return false;
  entry.selecting = false;
  return true;
}

Edges entry_interior(const Entry& entry) {
  const Widget& h = entry.head;
  return Edges{h.x0 + 3, h.y0 + 3, h.x1 - 3, h.y1 - 3};
}

// ---- drawing

namespace {

Style recoloured(const Style& st, StyleRole role, unsigned long pixel, Rgb c) {
  Style s = st;
  s.pixels[role] = pixel;
  s.colours[role] = c;
  s.has_colours = 1;
  return s;
}

void draw_frame(Entry& e, const Style& st) {
  Widget& h = e.head;
  if (!h.focused) {
    stroke_styled_box(h.display, h.window, h.gc, st, h.x0, h.y0, h.x1, h.y1);
    return;
  }
  Style f = recoloured(st, role_frame,
                       alloc_colour(h.display, h.screen, e.focus_colour),
                       e.focus_colour);
  f.line_width = 2;
  stroke_styled_box(h.display, h.window, h.gc, f, h.x0, h.y0, h.x1, h.y1);
}

void draw_selection(Entry& e, int origin) {
  Widget& h = e.head;
  if (!has_selection(e) || (!h.focused && e.selection_needs_focus)) return;
  int u = entry_char_x(e, std::min(e.anchor, e.caret));
  int v = entry_char_x(e, std::max(e.anchor, e.caret));
  XSetForeground(h.display, h.gc,
                 alloc_colour(h.display, h.screen, e.selection_colour));
  XFillRectangle(h.display, h.window, h.gc, origin + u - e.scroll_x, h.y0 + 4,
                 static_cast<unsigned>(std::max(v - u, 0)),
                 static_cast<unsigned>(std::max(h.y1 - h.y0 - 8, 0)));
}

// Byte by byte so that bytes scrolled wholly out of the interior are left
// out; the clip cuts those only partly in.
void draw_text(Entry& e, const Style& st, int origin) {
  Widget& h = e.head;
  if (h.text.empty() || !st.font) return;
  unsigned long px = h.enabled
                         ? st.pixels[role_text]
                         : alloc_colour(h.display, h.screen, e.disabled_colour);
  XSetFont(h.display, h.gc, st.font->fid);
  XSetForeground(h.display, h.gc, px);
  int base = h.y0 + (st.font->ascent - st.font->descent + (h.y1 - h.y0)) / 2;
  bool stars = e.masked && !e.reveal;
  Edges in = entry_interior(e);
  for (int p = 0; p < length_of(e); ++p) {
    int left = origin + entry_char_x(e, p) - e.scroll_x;
    int right = left + entry_char_x(e, p + 1) - entry_char_x(e, p);
    if (right <= in.x0 || left >= in.x1) continue;
    const char* byte = stars ? "*" : &h.text[static_cast<size_t>(p)];
    XDrawString(h.display, h.window, h.gc, left, base, byte, 1);
  }
}

void draw_placeholder(Entry& e, const Style& st, int origin) {
  Widget& h = e.head;
  if (!h.text.empty() || e.placeholder.empty() || !st.font) return;
  XSetFont(h.display, h.gc, st.font->fid);
  XSetForeground(h.display, h.gc,
                 alloc_colour(h.display, h.screen, e.placeholder_colour));
  int base = h.y0 + ((h.y1 - h.y0) + st.font->ascent - st.font->descent) / 2;
  XDrawString(h.display, h.window, h.gc, origin, base, e.placeholder.data(),
              static_cast<int>(e.placeholder.size()));
}

void draw_caret(Entry& e, int origin) {
  Widget& h = e.head;
  if (!h.focused || !h.enabled || !e.caret_shown) return;
  int cx = origin + entry_char_x(e, e.caret) - e.scroll_x;
  XSetForeground(h.display, h.gc,
                 alloc_colour(h.display, h.screen, e.caret_colour));
  XDrawLine(h.display, h.window, h.gc, cx, h.y0 + 5, cx, h.y1 - 5);
}

}  // namespace

void entry_draw(Entry& entry) {
  Widget& h = entry.head;
  if (!h.visible) return;
  Style st = h.styles ? find_style(*h.styles, h.style_name) : Style{};
  int origin = entry_text_origin(entry);
  Rgb face = h.enabled ? entry.face_colour : entry.disabled_face_colour;
  Style fs = recoloured(st, role_face, alloc_colour(h.display, h.screen, face),
                        face);
  fill_styled_box(h.display, h.window, h.gc, fs, h.x0, h.y0, h.x1, h.y1);
  draw_frame(entry, st);
  // Scrolled text and its selection run on past the field: only the
  // interior shows them, never the frame or what lies beyond.
  widget_clip(h, entry_interior(entry));
  draw_selection(entry, origin);
  draw_text(entry, st, origin);
  draw_placeholder(entry, st, origin);
  draw_caret(entry, origin);
  widget_unclip(h);
  XFlush(h.display);
}

void entry_drawn_state(const Entry& e, DrawnState& s) {
  widget_drawn_state(e.head, s);
  // Not `selecting`: the drawing shows the selection, not the held button.
  drawn_add_all(s, e.placeholder, e.caret, e.anchor, e.scroll_x, e.max_length,
                e.editable, e.masked, e.reveal, e.alignment, e.case_mode,
                e.digits_only, e.selection_needs_focus, e.select_all_on_click,
                e.caret_shown, e.face_colour, e.disabled_face_colour,
                e.focus_colour, e.selection_colour, e.placeholder_colour,
                e.disabled_colour, e.caret_colour);
}
