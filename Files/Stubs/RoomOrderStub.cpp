// Stand-in for the room table's order functions (see RoomOrderStub.h).
#include "Files/Stubs/RoomOrderStub.h"

#include <algorithm>

namespace {
// A function-local static is built on first use, so static initialisers in other files can already
// set or read the order.
std::vector<int32_t>& Order() {
  static std::vector<int32_t> order;
  return order;
}
int32_t Position(int32_t index) {
  const auto& o = Order();
  auto it = std::find(o.begin(), o.end(), index);
  return it == o.end() ? -1 : static_cast<int32_t>(it - o.begin());
}
}  // namespace

void RoomOrderStub_Set(const std::vector<int32_t>& order) { Order() = order; }

bool Room_Exists(int32_t index) { return index >= 0 && Position(index) >= 0; }
int32_t Room_First() { return Order().empty() ? -1 : Order().front(); }
int32_t Room_Last() { return Order().empty() ? -1 : Order().back(); }

int32_t Room_Next(int32_t index) {
  const int32_t p = Position(index);
  // With the order 4, 7, 2, room 7 has p = 1 and gives 2; room 2 has p = 2, where p + 1 reaches
  // the size 3, and gives -1.
  if (p < 0 || p + 1 >= static_cast<int32_t>(Order().size())) return -1;
  return Order()[size_t(p) + 1];
}

int32_t Room_Previous(int32_t index) {
  const int32_t p = Position(index);
  // Covers both a room that is not in the order (-1) and the first room (0).
  if (p <= 0) return -1;
  return Order()[size_t(p) - 1];
}
