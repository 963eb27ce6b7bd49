// The pressure line without a width to fit, for tests: the window always
// shows it fitted.
#pragma once

#include <string>

struct PressureLine;

// The whole line, with every process entry.
std::string pressure_line_text(const PressureLine& line);
