/*
 * Picks usable vector widths by asking ProcessorRuns.
 */
#include "text/vectors.h"

#include <initializer_list>

namespace quillmar {

bool HasVectors(VectorWidth w) { return ProcessorRuns(w); }

VectorWidth WidestVectors() {
  // Order matters: the first hit wins, so widths must descend.
  for (const VectorWidth w : {VectorWidth::k64, VectorWidth::k32, VectorWidth::k16})
    if (ProcessorRuns(w)) return w;
  // Plain 64-bit words need no check.
  return VectorWidth::k8;
}

}  // namespace quillmar
