#include "draw/damage.h"

#include <algorithm>
#include <unordered_map>

bool part_area_meets(const PartArea& part, const std::vector<Edges>& areas) {
  return std::any_of(areas.begin(), areas.end(), [&part](const Edges& a) {
    return edges_meet(part.own, a) || edges_meet(part.reach, a);
  });
}

namespace {

void add_damage(ElementDamage& d, const DrawnElement& e) {
  if (edges_empty(e.box)) d.whole = true;
  d.box = edges_union(d.box, e.box);
}

// Elements listed in the same order in both frames, as a widget lists
// them from one frame to the next, are compared pair by pair; false when
// the keys part ways.
bool same_order_damage(const std::vector<DrawnElement>& before,
                       const std::vector<DrawnElement>& now, ElementDamage& d) {
  size_t n = std::min(before.size(), now.size());
  for (size_t i = 0; i < n; ++i) {
    const DrawnElement &o = before[i], &e = now[i];
    if (o.key != e.key) return false;
    if (o.state == e.state && o.box == e.box) continue;
    add_damage(d, o);
    add_damage(d, e);
  }
  for (size_t i = n; i < before.size(); ++i) add_damage(d, before[i]);
  for (size_t i = n; i < now.size(); ++i) add_damage(d, now[i]);
  return true;
}

}  // namespace

ElementDamage elements_damage(const std::vector<DrawnElement>& before,
                              const std::vector<DrawnElement>& now) {
  ElementDamage fast;
  if (same_order_damage(before, now, fast)) return fast;
  std::unordered_map<uint64_t, const DrawnElement*> old;
  for (const DrawnElement& e : before) old[e.key] = &e;
  ElementDamage d;
  for (const DrawnElement& e : now) {
    auto it = old.find(e.key);
    if (it == old.end()) {
      add_damage(d, e);
      continue;
    }
    const DrawnElement& o = *it->second;
    if (o.state != e.state || o.box != e.box) {
      add_damage(d, o);
      add_damage(d, e);
    }
    old.erase(it);
  }
  for (const auto& [key, e] : old) add_damage(d, *e);  // gone
  return d;
}
