// What tests check the damage boxes with; the program itself never needs
// their bounds.
#pragma once

#include <vector>

#include "draw/damage.h"

// The smallest rectangle holding them all.
Edges edges_bounds(const std::vector<Edges>& boxes);
