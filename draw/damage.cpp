#include "draw/damage.h"

bool part_areas_meet(const PartArea& a, const PartArea& b) {
  return edges_meet(a.own, b.own) || edges_meet(a.own, b.reach) ||
         edges_meet(a.reach, b.own) || edges_meet(a.reach, b.reach);
}

// A dozen parts: the plain fixed point is cheaper than anything cleverer.
std::vector<bool> parts_to_redraw(const std::vector<PartArea>& parts,
                                  const std::vector<bool>& changed) {
  std::vector<bool> redraw(changed);
  redraw.resize(parts.size(), false);
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (redraw[i]) continue;
      for (size_t j = 0; j < parts.size() && !redraw[i]; ++j)
        if (redraw[j] && part_areas_meet(parts[i], parts[j])) {
          redraw[i] = true;
          grew = true;
        }
    }
  }
  return redraw;
}
