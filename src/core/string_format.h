// The game's five number formats: gold, prices and scores with thousands commas, zero-padded
// counters and numbers with one or two decimals.
#pragma once

#include <cstdint>
#include <string>

namespace ud {

enum class STRING_FORMAT {
  INTEGER_COMMA = 0,   // "{0:N0}": 1234567 -> "1,234,567"
  INTEGER_ZERO_1 = 1,  // "{0:D2}": 5 -> "05"
  INTEGER_ZERO_2 = 2,  // "{0:D3}": 5 -> "005"
  FLOAT_1 = 3,         // "{0:0.0}": 2.26 -> "2.3"
  FLOAT_2 = 4,         // "{0:0.00}": 1 -> "1.00"
};

/// `num` in `format`; a format outside the five gives "". Fractions round the number's
/// shortest decimal form half away from zero (0.25 gives "0.3").
std::string format_number(STRING_FORMAT format, int64_t num);
std::string format_number(STRING_FORMAT format, double num);
std::string format_number(STRING_FORMAT format, float num);

}  // namespace ud
