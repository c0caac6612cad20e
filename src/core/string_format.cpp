// Number formats. Decimals are rounded on the shortest decimal text of the number, as a player
// reads it: 0.15f is "0.15", so one decimal gives "0.2", not the "0.1" its binary value would.
#include "core/string_format.h"

#include <charconv>
#include <cmath>

namespace ud {
namespace {

std::string group_thousands(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[static_cast<size_t>(i)];
    int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

std::string pad(const std::string& digits, size_t width) {
  return digits.size() >= width ? digits : std::string(width - digits.size(), '0') + digits;
}

// Splits shortest fixed text like "-12.345" into sign, integer digits and fraction digits,
// rounded half away from zero to `decimals` places.
struct Decimal {
  bool negative = false;
  std::string whole;
  std::string fraction;
};

Decimal round_text(std::string text, int decimals) {
  Decimal d;
  if (!text.empty() && text[0] == '-') {
    d.negative = true;
    text.erase(0, 1);
  }
  size_t dot = text.find('.');
  std::string whole = dot == std::string::npos ? text : text.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
  frac.resize(std::max<size_t>(frac.size(), static_cast<size_t>(decimals) + 1), '0');
  bool up = frac[static_cast<size_t>(decimals)] >= '5';
  std::string digits = whole + frac.substr(0, static_cast<size_t>(decimals));
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
      if (digits[static_cast<size_t>(i)] == '9') {
        digits[static_cast<size_t>(i)] = '0';
      } else {
        digits[static_cast<size_t>(i)]++;
        break;
      }
    }
    if (i < 0) digits.insert(digits.begin(), '1');
  }
  size_t wl = digits.size() - static_cast<size_t>(decimals);
  d.whole = digits.substr(0, wl);
  d.fraction = digits.substr(wl);
  if (d.whole.empty()) d.whole = "0";
  size_t nz = d.whole.find_first_not_of('0');
  d.whole = nz == std::string::npos ? "0" : d.whole.substr(nz);
  // "-0.0" reads as a stray sign: a value that rounds to zero has none.
  if (d.whole == "0" && d.fraction.find_first_not_of('0') == std::string::npos) d.negative = false;
  return d;
}

template <class F>
std::string shortest_fixed(F v) {
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string format(STRING_FORMAT f, const std::string& shortest) {
  int decimals = f == STRING_FORMAT::FLOAT_1 ? 1 : f == STRING_FORMAT::FLOAT_2 ? 2 : 0;
  Decimal d = round_text(shortest, decimals);
  std::string sign = d.negative ? "-" : "";
  switch (f) {
    case STRING_FORMAT::INTEGER_COMMA: return sign + group_thousands(d.whole);
    case STRING_FORMAT::INTEGER_ZERO_1: return sign + pad(d.whole, 2);
    case STRING_FORMAT::INTEGER_ZERO_2: return sign + pad(d.whole, 3);
    case STRING_FORMAT::FLOAT_1:
    case STRING_FORMAT::FLOAT_2: return sign + d.whole + "." + d.fraction;
  }
  return "";
}

bool known(STRING_FORMAT f) {
  int v = static_cast<int>(f);
  return v >= 0 && v <= 4;
}

}  // namespace

std::string format_number(STRING_FORMAT f, int64_t num) {
  if (!known(f)) return "";
  return format(f, std::to_string(num));
}

std::string format_number(STRING_FORMAT f, double num) {
  if (!known(f) || !std::isfinite(num)) return "";
  return format(f, shortest_fixed(num));
}

std::string format_number(STRING_FORMAT f, float num) {
  if (!known(f) || !std::isfinite(num)) return "";
  return format(f, shortest_fixed(num));
}

}  // namespace ud
