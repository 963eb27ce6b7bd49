#include "draw/damage.h"
#include "draw/damage_testing.h"

#include <algorithm>
#include <unordered_map>

bool part_area_meets(const PartArea& part, const std::vector<Edges>& areas) {
  return std::any_of(areas.begin(), areas.end(), [&part](const Edges& a) {
    return edges_meet(part.own, a) || edges_meet(part.reach, a);
  });
}

namespace {

constexpr long long kBoxCost = 1024;  // pixels
constexpr size_t kMostBoxes = 8;

long long edges_area(const Edges& e) {
  if (edges_empty(e)) return 0;
  return static_cast<long long>(e.x1 - e.x0) * (e.y1 - e.y0);
}

// A quarter more pixels, or a box's worth, is cheaper than another box.
bool worth_joining(const Edges& a, const Edges& b) {
  long long apart = edges_area(a) + edges_area(b);
  return edges_area(edges_union(a, b)) <= apart + apart / 4 + kBoxCost;
}

// The two boxes whose union grows least beyond them become one.
void join_closest_pair(std::vector<Edges>& boxes) {
  size_t bi = 0, bj = 1;
  long long best = -1;
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      long long growth = edges_area(edges_union(boxes[i], boxes[j])) -
                         edges_area(boxes[i]) - edges_area(boxes[j]);
      if (best < 0 || growth < best) best = growth, bi = i, bj = j;
    }
  Edges u = edges_union(boxes[bi], boxes[bj]);
  boxes.erase(boxes.begin() + static_cast<long>(bj));
  boxes.erase(boxes.begin() + static_cast<long>(bi));
  boxes_add(boxes, u);
}

void add_damage(ElementDamage& d, const DrawnElement& e) {
  if (edges_empty(e.box)) d.whole = true;
  boxes_add(d.boxes, e.box);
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

void boxes_add(std::vector<Edges>& boxes, Edges b) {
  if (edges_empty(b)) return;
  // From the last: a widget lists its elements in order, so the box that
  // takes the next one is mostly the one that took the one before.
  size_t i = boxes.size();
  while (i > 0 && !worth_joining(boxes[i - 1], b)) --i;
  if (i == 0) {
    boxes.push_back(b);
    if (boxes.size() > kMostBoxes) join_closest_pair(boxes);
    return;
  }
  Edges joined = edges_union(boxes[i - 1], b);
  if (joined == boxes[i - 1]) return;
  // Grown, it may now be worth joining to one passed over before.
  boxes.erase(boxes.begin() + static_cast<long>(i - 1));
  boxes_add(boxes, joined);
}

Edges edges_bounds(const std::vector<Edges>& boxes) {
  Edges all;
  for (const Edges& b : boxes) all = edges_union(all, b);
  return all;
}

namespace {

// The pieces of `a` outside `b`: up to four, none when `b` holds it.
void edges_subtract(const Edges& a, const Edges& b, std::vector<Edges>& out) {
  if (!edges_meet(a, b)) {
    out.push_back(a);
    return;
  }
  if (a.y0 < b.y0) out.push_back({a.x0, a.y0, a.x1, b.y0});
  if (b.y1 < a.y1) out.push_back({a.x0, b.y1, a.x1, a.y1});
  int y0 = std::max(a.y0, b.y0), y1 = std::min(a.y1, b.y1);
  if (a.x0 < b.x0) out.push_back({a.x0, y0, b.x0, y1});
  if (b.x1 < a.x1) out.push_back({b.x1, y0, a.x1, y1});
}

}  // namespace

// Each area less what the ones before it already cover: areas that do not
// overlap come out as they went in.
std::vector<Edges> edges_disjoint(const std::vector<Edges>& areas) {
  std::vector<Edges> out, pieces, rest;
  for (const Edges& a : areas) {
    if (edges_empty(a)) continue;
    pieces.assign(1, a);
    for (const Edges& o : out) {
      rest.clear();
      for (const Edges& p : pieces) edges_subtract(p, o, rest);
      pieces.swap(rest);
    }
    out.insert(out.end(), pieces.begin(), pieces.end());
  }
  return out;
}
