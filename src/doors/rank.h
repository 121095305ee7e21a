#pragma once

#include "doors/doors.h"

namespace quillmar {

// Orders rows 0 to `last` by the value of Times, highest first, with passes
// that exchange neighbours; rows of equal Times keep their order.
void RankDoors(Doors& doors);

}  // namespace quillmar
