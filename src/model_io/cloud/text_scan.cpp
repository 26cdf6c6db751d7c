#include "model_io/cloud/text_scan.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>

#include "platform/platform.h"

namespace dax {

TextLines::TextLines(const unsigned char* data, uint64_t size)
    : p(reinterpret_cast<const char*>(data)), end(reinterpret_cast<const char*>(data) + size) {
  if (!data) p = end = nullptr;
}

bool TextLines::next(const char** begin, const char** stop) {
  if (p >= end) return false;
  const void* lf = memchr(p, '\n', static_cast<size_t>(end - p));
  const char* e = lf ? static_cast<const char*>(lf) : end;
  *begin = p;
  *stop = e;
  p = lf ? e + 1 : end;
  return true;
}

const char* line_content_end(const char* begin, const char* stop) {
  // Eight bytes at a time while none is a CR or a NUL: a byte of w is 0 exactly when
  // (w - 0x01..) & ~w & 0x80.. has its top bit set.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kTops = 0x8080808080808080ull;
  const char* q = begin;
  for (; stop - q >= 8; q += 8) {
    uint64_t w;
    memcpy(&w, q, 8);
    const uint64_t cr = w ^ (kOnes * '\r');
    if (((w - kOnes) & ~w & kTops) | ((cr - kOnes) & ~cr & kTops)) break;
  }
  for (; q < stop; q++)
    if (*q == '\r' || *q == 0) return q;
  return stop;
}

namespace {

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The C library's conversion of the characters [p, end) copied out with a terminating NUL.
double library_number(const char* p, const char* end, const char** after) {
  std::string s(p, static_cast<size_t>(end - p));
  char* stop = nullptr;
  double v = strtod(s.c_str(), &stop);
  if (after) *after = p + (stop - s.c_str());
  return v;
}

}  // namespace

double scan_number(const char* p, const char* end, const char** after) {
  if (after) *after = p;
  const char* q = p;
  while (q < end && is_space(*q)) q++;
  const char* start = q;
  bool neg = false;
  if (q < end && (*q == '+' || *q == '-')) neg = *q++ == '-';
  if (q >= end) return 0;
  // Infinity, NaN and hexadecimal forms go to the library.
  if (!is_digit(*q) && *q != '.') {
    if (*q == 'i' || *q == 'I' || *q == 'n' || *q == 'N') {
      const char* t = q;
      while (t < end && t - q < 40 && !is_space(*t)) t++;
      return library_number(start, t, after);
    }
    return 0;
  }
  if (*q == '0' && q + 1 < end && (q[1] == 'x' || q[1] == 'X')) {
    const char* t = q;
    while (t < end && t - q < 400 && !is_space(*t)) t++;
    return library_number(start, t, after);
  }
  uint64_t mant = 0;
  int digits = 0;    // significant digits kept in mant
  int64_t exp = 0;   // decimal exponent of mant
  bool any = false;  // a digit was seen
  // The usual number has at most 19 digits in all, leading zeros included: every digit fits in
  // mant and the point sets the exponent, the same mant and exp as the general loops find.
  const char* u = q;
  int n = 0, frac = 0;
  while (u < end && is_digit(*u) && n < 19)
    mant = mant * 10 + static_cast<uint64_t>(*u++ - '0'), n++;
  if (u < end && *u == '.') {
    u++;
    while (u < end && is_digit(*u) && n < 19)
      mant = mant * 10 + static_cast<uint64_t>(*u++ - '0'), n++, frac++;
  }
  if (!(u < end && is_digit(*u))) {
    any = n > 0;
    exp = -frac;
    q = u;
  } else {
    // More digits: the first 19 that count are kept, the rest only move the exponent.
    mant = 0;
    while (q < end && is_digit(*q)) {
      any = true;
      if (digits < 19) {
        if (mant || *q != '0')
          mant = mant * 10 + static_cast<uint64_t>(*q - '0'), digits += mant != 0;
      } else {
        exp++;
      }
      q++;
    }
    if (q < end && *q == '.') {
      q++;
      while (q < end && is_digit(*q)) {
        any = true;
        if (digits < 19) {
          if (mant || *q != '0')
            mant = mant * 10 + static_cast<uint64_t>(*q - '0'), digits += mant != 0;
          exp--;
        }
        q++;
      }
    }
  }
  if (!any) return 0;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* t = q + 1;
    bool eneg = false;
    if (t < end && (*t == '+' || *t == '-')) eneg = *t++ == '-';
    if (t < end && is_digit(*t)) {
      int64_t e = 0;
      while (t < end && is_digit(*t)) {
        if (e < 100000) e = e * 10 + (*t - '0');
        t++;
      }
      exp += eneg ? -e : e;
      q = t;
    }
  }
  if (after) *after = q;
  double v;
  if (mant == 0) {
    v = 0;
  } else if (mant <= (uint64_t(1) << 53) && exp >= -22 && exp <= 22) {
    // Both factors are exact: one rounding, as the library's.
    v = exp < 0 ? static_cast<double>(mant) / kPow10[-exp]
                : static_cast<double>(mant) * kPow10[exp];
  } else {
    return library_number(start, q, nullptr);
  }
  return neg ? -v : v;
}

namespace {

int64_t line_feeds(const unsigned char* p, const unsigned char* end) {
  int64_t n = 0;
  while (p < end) {
    const void* lf = memchr(p, '\n', static_cast<size_t>(end - p));
    if (!lf) break;
    n++;
    p = static_cast<const unsigned char*>(lf) + 1;
  }
  return n;
}

}  // namespace

int64_t count_lines(const unsigned char* data, uint64_t size) {
  if (!data || size == 0) return 0;
  constexpr uint64_t kPart = 16u << 20;  // below this one thread counts faster than several
  int parts = static_cast<int>(size / kPart);
  const int cpus = online_processors();
  if (parts > cpus) parts = cpus;
  if (parts > 8) parts = 8;
  int64_t n = 0;
  if (parts < 2) {
    n = line_feeds(data, data + size);
  } else {
    std::atomic<int64_t> total{0};
    const uint64_t each = size / static_cast<uint64_t>(parts);
    split_work(parts, [&](int k) {
      const uint64_t from = each * static_cast<uint64_t>(k);
      const uint64_t to = k + 1 == parts ? size : from + each;
      total += line_feeds(data + from, data + to);
    });
    n = total.load();
  }
  return data[size - 1] == '\n' ? n : n + 1;
}

const char* piece_end(const char* p, const char* end, uint64_t bytes) {
  if (bytes < 1) bytes = 1;
  if (static_cast<uint64_t>(end - p) <= bytes) return end;
  const char* q = p + bytes - 1;
  const void* lf = memchr(q, '\n', static_cast<size_t>(end - q));
  return lf ? static_cast<const char*>(lf) + 1 : end;
}

}  // namespace dax
