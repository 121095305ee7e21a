#include "log/probes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "log/forms.h"
#include "text/lines.h"

namespace quillmar {
namespace {

constexpr VectorWidth kWidths[] = {VectorWidth::k8, VectorWidth::k16, VectorWidth::k32,
                                   VectorWidth::k64};

TEST(Probes, EveryVectorWidthFindsTheCandidatesAtEveryAlignmentAndWordEdge) {
  // Every start within a 64-byte line of memory and runs of words around
  // 64-byte edges, in bytes drawn from the probes' own and those that differ
  // from them in the high bit, written before and after the words too: the
  // search reads a byte before a word and a probe's reach after it.
  std::vector<char> hostile = {' ', '\r', '\n', '\x80', '\xff', '\x7f'};
  for (const Probe& p : kProbe)
    for (const char c : {p.first, p.last})
      for (const char b : {c, c, static_cast<char>(c ^ 0x80)}) hostile.push_back(b);
  std::mt19937 rng(2028);
  std::vector<char> buf(64 + kTextFront + size_t{64} * 5 + kTextPadding);
  const size_t base = (64 - reinterpret_cast<std::uintptr_t>(buf.data()) % 64) % 64 + kTextFront;
  for (size_t align = 0; align < 64; ++align)
    for (size_t first = 0; first < 2; ++first)
      for (size_t last = first + 1; last <= 4; ++last)
        for (int round = 0; round < 6; ++round) {
          char* p = buf.data() + base + align;
          for (char& b : buf) b = hostile[rng() % hostile.size()];
          // Runs of one probe's byte, so that the byte before decides.
          if (round % 2 == 1)
            for (size_t i = rng() % 64, n = rng() % 80; n > 0; --n, ++i)
              p[i] = kProbe[rng() % kProbes].first;
          std::vector<std::uint64_t> want(last, 0);
          for (size_t i = 64 * first; i < 64 * last; ++i)
            for (const Probe& pr : kProbe)
              if (p[i + pr.at] == pr.first && p[i + pr.reach] == pr.last &&
                  !(pr.run && p[static_cast<std::ptrdiff_t>(i) - 1] == pr.first))
                want[i / 64] |= std::uint64_t{1} << (i % 64);
          for (const VectorWidth w : kWidths) {
            if (!HasVectors(w)) continue;
            SCOPED_TRACE("width " + std::to_string(static_cast<int>(w)) + ", start " +
                         std::to_string(align) + ", words " + std::to_string(first) + " to " +
                         std::to_string(last));
            std::vector<std::uint64_t> got(last, ~std::uint64_t{0});
            FindCandidates(p, first, last, got.data(), w);
            for (size_t k = 0; k < first; ++k) got[k] = 0;  // not asked for
            ASSERT_EQ(got, want);
          }
        }
}

}  // namespace
}  // namespace quillmar
