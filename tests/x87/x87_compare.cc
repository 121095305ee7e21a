// Checks the extended-precision helpers against the x87 hardware.
//
//   x87_compare generate COUNT SEED > rows   (x86 only: the x87 computes them)
//   x87_compare check rows                   (any host: the helpers must agree)
//   x87_compare compare COUNT SEED           (x86 only: both at once)
//
// A row is "<kind> <op> <a> <b> <result>": the operands as the hex bits of
// doubles, the result as the hex bits of a double (add, div) or a single
// (divs), or "overflow". The kinds aim where the rounding is hard: quotients
// and sums whose 64-bit rounding lands on a midpoint of double or single,
// quotients lying within a quad's precision of a 64-bit midpoint, sums of
// widely apart operands, the edges of double and single range, midpoints
// among the subnormals.

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "text/extended.h"
#include "text/failure.h"

namespace {

using quillmar::AddToDouble;
using quillmar::Failure;
using quillmar::QuotientToDouble;
using quillmar::QuotientToSingle;

std::uint64_t Bits(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

double FromBits(std::uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

std::uint32_t Bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// What the helpers give for one row, in the row's text form.
std::string Helper(const std::string& op, double a, double b) {
  char buf[32];
  try {
    if (op == "add") {
      std::snprintf(buf, sizeof buf, "%016" PRIx64, Bits(AddToDouble(a, b)));
    } else if (op == "div") {
      std::snprintf(buf, sizeof buf, "%016" PRIx64, Bits(QuotientToDouble(a, b)));
    } else {
      std::snprintf(buf, sizeof buf, "%08" PRIx32, Bits(QuotientToSingle(a, b)));
    }
  } catch (const Failure&) {
    return "overflow";
  }
  return buf;
}

// Counts the rows on which the helpers agree with the x87, and shows the first
// ones on which they do not.
struct Tally {
  long long passed = 0;
  long long failed = 0;

  void Row(const std::string& kind, const std::string& op, double a, double b,
           const std::string& want) {
    const std::string got = Helper(op, a, b);
    if (got == want) {
      ++passed;
    } else if (++failed <= 20) {
      std::printf("FAIL %s %s %a %a: x87 %s, helper %s\n", kind.c_str(), op.c_str(), a, b,
                  want.c_str(), got.c_str());
    }
  }

  int Report() const {
    std::printf("x87: %lld passed, %lld failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
  }
};

int Check(const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 2;
  }
  Tally tally;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string kind, op, a, b, want;
    if (!(row >> kind >> op >> a >> b >> want)) continue;
    tally.Row(kind, op, FromBits(std::strtoull(a.c_str(), nullptr, 16)),
              FromBits(std::strtoull(b.c_str(), nullptr, 16)), want);
  }
  return tally.Report();
}

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))

// The 64-bit mantissa of an x87 value.
std::uint64_t Mantissa(long double x) {
  std::uint64_t m;
  std::memcpy(&m, &x, sizeof m);
  return m;
}

class Generator {
 public:
  // Rows are printed, or checked against the helpers when `tally` is set.
  Generator(unsigned seed, Tally* tally) : rng_(seed), tally_(tally) {}

  // A double with a random 53-bit mantissa, a random sign and an exponent in
  // [lo, hi].
  double Random(int lo, int hi) {
    const double m = static_cast<double>(rng_() >> 11 | 1ULL << 52);
    const double v = std::ldexp(m, Int(lo, hi) - 52);
    return Bit() ? -v : v;
  }

  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Bit() { return (rng_() & 1) != 0; }
  std::uint64_t Word() { return rng_(); }

  // Writes one row, the result computed by the x87 with a 64-bit mantissa.
  void Row(const char* kind, const char* op, double a, double b) {
    const volatile long double x = a, y = b;
    char result[32];
    if (op[0] == 'a') {
      const long double s = x + y;
      const double d = static_cast<double>(s);
      if (std::isinf(d)) {
        std::strcpy(result, "overflow");
      } else {
        std::snprintf(result, sizeof result, "%016" PRIx64, Bits(d));
      }
    } else {
      const long double q = x / y;
      if (op[3] == 's') {
        const float f = static_cast<float>(q);
        if (std::isinf(f)) {
          std::strcpy(result, "overflow");
        } else {
          std::snprintf(result, sizeof result, "%08" PRIx32, Bits(f));
        }
      } else {
        const double d = static_cast<double>(q);
        if (std::isinf(d)) {
          std::strcpy(result, "overflow");
        } else {
          std::snprintf(result, sizeof result, "%016" PRIx64, Bits(d));
        }
      }
    }
    if (tally_) {
      tally_->Row(kind, op, a, b, result);
    } else {
      std::printf("%s %s %016" PRIx64 " %016" PRIx64 " %s\n", kind, op, Bits(a), Bits(b), result);
    }
  }

  void Divisions(const char* kind, double a, double b) {
    Row(kind, "div", a, b);
    Row(kind, "divs", a, b);
  }

 private:
  std::mt19937_64 rng_;
  Tally* tally_;
};

// Quotients a/b whose 64-bit rounding is `mid`, a midpoint of the narrower
// kind; b at random, a = b * mid rounded, kept when the x87 quotient is mid
// (about one try in 2^11).
void MidpointQuotients(Generator& g, const char* kind, int count, bool single) {
  for (int found = 0; found < count;) {
    const double n = std::fabs(single ? static_cast<float>(g.Random(-30, 30)) : g.Random(-30, 30));
    const int bits = single ? 24 : 53;
    int e;
    std::frexp(n, &e);
    const long double mid = static_cast<long double>(n) + std::ldexp(1.0L, e - bits - 1);
    const double b = g.Random(-30, 30);
    const double a = static_cast<double>(mid * b);
    const volatile long double x = a, y = b;
    if (x / y != mid) continue;
    g.Divisions(kind, g.Bit() ? -a : a, b);
    ++found;
  }
}

// The same below the smallest normal number, where the narrower kind has
// fewer bits: `mid` lies midway between two subnormals of it.
void SubnormalMidpointQuotients(Generator& g, const char* kind, int count, bool single) {
  for (int found = 0; found < count;) {
    const int bits = single ? 24 : 53;
    const int lowest = single ? -149 : -1074;  // the smallest subnormal is 2^lowest
    const long double units = static_cast<long double>(g.Word() >> (64 - g.Int(1, bits - 1)));
    const long double mid = std::ldexp(2 * units + 1, lowest - 1);
    // a stays a normal double: b is large enough for that.
    const double b = std::fabs(g.Random(single ? -30 : 60, single ? 30 : 100));
    const double a = static_cast<double>(mid * b);
    const volatile long double x = a, y = b;
    if (x / y != mid) continue;
    g.Divisions(kind, g.Bit() ? -a : a, g.Bit() ? -b : b);
    ++found;
  }
}

// Sums whose 64-bit rounding lands on a midpoint of double: b is half a last
// place of a, off by a random relative amount.
void MidpointSums(Generator& g, int count) {
  for (int found = 0; found < count;) {
    const double a = g.Random(-30, 30);
    int e;
    std::frexp(a, &e);
    const double half = std::ldexp(1.0, e - 54);
    const double off = std::ldexp(g.Random(0, 0), -g.Int(40, 70));
    const double b = (a < 0 ? -half : half) * (1 + off);
    const volatile long double x = a, y = b;
    if ((Mantissa(x + y) & 0x7ff) != 0x400) continue;
    g.Row("mid-sum", "add", a, b);
    ++found;
  }
}

// Quotients that lie 1/(B 2^64) below m65 = M / 2^64, a midpoint of the
// 64-bit grid just below a midpoint of the narrower kind: a quad rounds
// them onto m65, and only the sign of the exact remainder tells which way
// the 64-bit rounding goes. A 2^64 = M B - 1 with B the inverse of M modulo
// 2^64, kept when A and B fit a double's 53 bits.
void NearQuadMidpoints(Generator& g, const char* kind, int count, bool single) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
  using U128 = unsigned __int128;
#pragma GCC diagnostic pop
  for (int found = 0; found < count;) {
    // m65 lies 2^-64 below the midpoint above the narrower kind's value D,
    // in [1, 2): M = D 2^64 + 2^(64 - bits) - 1.
    const int bits = single ? 24 : 53;
    const std::uint64_t d = (g.Word() >> (64 - bits)) | 1ULL << (bits - 1) | 1;
    const U128 m =
        (static_cast<U128>(d) << (65 - bits)) + (static_cast<U128>(1) << (64 - bits)) - 1;
    const std::uint64_t low = static_cast<std::uint64_t>(m);
    std::uint64_t inv = low;  // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i) inv *= 2 - low * inv;
    if (inv >= 1ULL << 52 || inv < 1ULL << 49) continue;
    const U128 product = m * inv - 1;
    const std::uint64_t a = static_cast<std::uint64_t>(product >> 64);
    if (a >= 1ULL << 53) continue;
    const int scale = g.Int(-60, 60);
    const double x = std::ldexp(static_cast<double>(a), scale);
    const double y = std::ldexp(static_cast<double>(inv), g.Int(-60, 60));
    g.Divisions(kind, g.Bit() ? -x : x, g.Bit() ? -y : y);
    ++found;
  }
}

int Generate(long count, unsigned seed, Tally* tally) {
  {
    // The x87 must round to 64 bits, not to 53 as some runtimes set it.
    const volatile long double one = 1, tiny = 0x1p-63L;
    if (one + tiny == one) {
      std::fprintf(stderr, "the x87 does not compute with a 64-bit mantissa here\n");
      return 2;
    }
  }
  Generator g(seed, tally);
  const int part = static_cast<int>(count / 10);
  for (int i = 0; i < part; ++i) {
    const double a = g.Random(-40, 40), b = g.Random(-40, 40);
    g.Row("random", "add", a, b);
    g.Divisions("random", a, b);
  }
  // The figures the bulletins divide: whole counts of launches, minutes, days.
  for (int i = 0; i < part; ++i) {
    const double a = g.Int(0, 10000000), b = g.Int(1, 100000);
    g.Divisions("counts", a, b);
    g.Row("counts", "add", a, g.Int(0, 1440));
  }
  // Sums of operands far apart: the exact sum needs more than 113 bits.
  for (int i = 0; i < part; ++i) {
    const double a = g.Random(-20, 20);
    int e;
    std::frexp(a, &e);
    const int gap = g.Int(0, 140);
    g.Row("gap-sum", "add", a, g.Random(e - gap, e - gap));
  }
  MidpointQuotients(g, "mid-double", part, false);
  MidpointQuotients(g, "mid-single", part, true);
  SubnormalMidpointQuotients(g, "sub-double", part / 4, false);
  SubnormalMidpointQuotients(g, "sub-single", part / 4, true);
  MidpointSums(g, part);
  NearQuadMidpoints(g, "quad-double", part / 2, false);
  NearQuadMidpoints(g, "quad-single", part / 2, true);
  // The edges of range: results near the largest double and single, results
  // below the smallest normal ones.
  for (int i = 0; i < part / 4; ++i) {
    g.Divisions("top", g.Random(1020, 1023), g.Random(-3, 3));
    g.Row("top", "divs", g.Random(124, 127), g.Random(-3, 3));
    g.Row("top", "divs", std::ldexp(1.0 + std::ldexp(g.Random(0, 0), -30), 128),
          2 - std::ldexp(1.0, -g.Int(20, 60)));
    g.Row("top", "add", g.Random(1023, 1023), g.Random(960, 1023));
    g.Divisions("tiny", g.Random(-1074, -1000), g.Random(0, 60));
    g.Row("tiny", "divs", g.Random(-160, -120), g.Random(0, 30));
  }
  return 0;
}

#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "check") == 0) return Check(argv[2]);
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
  if (argc == 4 && std::strcmp(argv[1], "generate") == 0)
    return Generate(std::atol(argv[2]), static_cast<unsigned>(std::atol(argv[3])), nullptr);
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) {
    Tally tally;
    const int status =
        Generate(std::atol(argv[2]), static_cast<unsigned>(std::atol(argv[3])), &tally);
    return status != 0 ? status : tally.Report();
  }
#endif
  std::fprintf(stderr,
               "usage: x87_compare check ROWS | generate COUNT SEED | compare COUNT SEED"
               " (the last two on x86)\n");
  return 2;
}
