// Keyed lines of the kernel's small text files (/proc/meminfo,
// /proc/PID/status, /proc/pressure/memory): "Key: value" or "key value".
#pragma once

#include <cstdint>

// What follows `key` on the first line that starts with it, or nullptr.
// `text` ends with a NUL.
const char* text_line_after(const char* text, const char* key);
// The decimal number after `key` (see decimal_field_parse); false when the
// line is missing or holds no such number.
bool text_line_value(const char* text, const char* key, uint64_t& value);
// The n-th (from 1) blank-separated field of `text`'s first line as a
// decimal number; false when there are fewer fields or it is none.
bool text_field_value(const char* text, int n, uint64_t& value);
