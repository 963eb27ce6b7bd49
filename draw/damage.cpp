#include "draw/damage.h"

#include <algorithm>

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

}  // namespace

void boxes_add(std::vector<Edges>& boxes, Edges b) {
  if (edges_empty(b)) return;
  // From the last: a frame lists its items in order, so the box that takes
  // the next one is mostly the one that took the one before.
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

std::vector<Edges> edges_outside(const Edges& all, const std::vector<Edges>& holes) {
  std::vector<Edges> pieces, rest;
  if (!edges_empty(all)) pieces.push_back(all);
  for (const Edges& h : holes) {
    if (edges_empty(h)) continue;
    rest.clear();
    for (const Edges& p : pieces) edges_subtract(p, h, rest);
    pieces.swap(rest);
  }
  return pieces;
}
