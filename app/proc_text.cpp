#include "app/proc_text.h"

#include <cstring>

#include "app/counters.h"

const char* text_line_after(const char* text, const char* key) {
  size_t key_len = std::strlen(key);
  for (const char* line = text; *line;) {
    if (std::strncmp(line, key, key_len) == 0) return line + key_len;
    const char* eol = std::strchr(line, '\n');
    if (!eol) break;
    line = eol + 1;
  }
  return nullptr;
}

bool text_line_value(const char* text, const char* key, uint64_t& value) {
  const char* at = text_line_after(text, key);
  return at && decimal_field_parse(at, value) == DecimalField::ok;
}

bool text_field_value(const char* text, int n, uint64_t& value) {
  const char* at = text;
  for (int i = 1; i < n; ++i) {
    at += std::strspn(at, " \t");
    size_t len = std::strcspn(at, " \t\n");
    if (len == 0) return false;
    at += len;
  }
  return decimal_field_parse(at, value) == DecimalField::ok;
}
