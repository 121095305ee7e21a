/*
 * Sorts the door table in place with neighbour exchanges, repeating passes until one exchanges
 * nothing.
 */
#include "doors/rank.h"

#include <utility>

#include "text/number.h"

namespace quillmar {

void RankDoors(Doors& doors) {
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    if (doors.last < 0) break;
    float previous = ToSingle(doors.rows[0].times.value);
    for (int i = 1; i <= doors.last; ++i) {
      const double value = doors.rows[static_cast<size_t>(i)].times.value;
      if (value > previous) {
        // The row now at `i` is the one `previous` was read from, so `previous` stays.
        std::swap(doors.rows[static_cast<size_t>(i)], doors.rows[static_cast<size_t>(i - 1)]);
        exchanged = true;
      } else {
        previous = ToSingle(value);
      }
    }
  }
}

}  // namespace quillmar
