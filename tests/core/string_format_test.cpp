// The five number formats.
#include <gtest/gtest.h>

#include "core/string_format.h"

using namespace ud;

namespace {

// Checks the text that format_number gives for each STRING_FORMAT through its float, double and
// int64_t overloads. A table row names the format, the value and whether to pass it as a float;
// the loop picks the overload from that. Separate tests cover format numbers outside the enum and
// fractions given to the integer formats.
struct Case {
  STRING_FORMAT format;
  double value;
  bool as_float;
  const char* expected;
};

TEST(StringFormat, FormatsAsThePlayerReadsThem) {
  // Ties follow the decimal digits, not the binary value: 1.005 is stored slightly below itself as
  // a double, yet must give 1.01. A negative that rounds to zero loses its sign, so -0.04 gives
  // 0.0.
  const Case cases[] = {
      {STRING_FORMAT::INTEGER_COMMA, 1234567, false, "1,234,567"},
      {STRING_FORMAT::INTEGER_COMMA, 0, false, "0"},
      {STRING_FORMAT::INTEGER_COMMA, -1234, false, "-1,234"},
      {STRING_FORMAT::INTEGER_COMMA, 999, false, "999"},
      {STRING_FORMAT::INTEGER_ZERO_1, 7, false, "07"},
      {STRING_FORMAT::INTEGER_ZERO_1, 5, false, "05"},
      {STRING_FORMAT::INTEGER_ZERO_1, 123, false, "123"},
      {STRING_FORMAT::INTEGER_ZERO_2, 5, false, "005"},
      {STRING_FORMAT::FLOAT_1, 2.26, true, "2.3"},
      {STRING_FORMAT::FLOAT_1, 1, true, "1.0"},
      {STRING_FORMAT::FLOAT_1, 0.25, true, "0.3"},
      {STRING_FORMAT::FLOAT_1, 0.15, true, "0.2"},
      {STRING_FORMAT::FLOAT_1, 0.15, false, "0.2"},
      {STRING_FORMAT::FLOAT_1, 9.96, true, "10.0"},
      {STRING_FORMAT::FLOAT_1, -0.04, true, "0.0"},
      {STRING_FORMAT::FLOAT_1, -2.25, false, "-2.3"},
      {STRING_FORMAT::FLOAT_2, 1, true, "1.00"},
      {STRING_FORMAT::FLOAT_2, 1.005, false, "1.01"},
      {STRING_FORMAT::FLOAT_2, 12345.678, false, "12345.68"},
  };
  for (const Case& c : cases) {
    // Rows not marked as float go in as int64_t when the value is whole and the format's number is
    // below 3, otherwise as double.
    std::string got = c.as_float ? format_number(c.format, static_cast<float>(c.value))
                                 : (c.value == static_cast<int64_t>(c.value) && static_cast<int>(c.format) < 3
                                        ? format_number(c.format, static_cast<int64_t>(c.value))
                                        : format_number(c.format, c.value));
    EXPECT_EQ(got, c.expected) << "format " << static_cast<int>(c.format) << " of " << c.value;
  }
}

TEST(StringFormat, UnknownFormatGivesEmptyText) {
  // 5 and -1 lie just outside the five formats, one on either side.
  EXPECT_EQ(format_number(static_cast<STRING_FORMAT>(5), int64_t{12}), "");
  EXPECT_EQ(format_number(static_cast<STRING_FORMAT>(-1), 1.5), "");
}

TEST(StringFormat, IntegerFormatsRoundFractionsHalfAwayFromZero) {
  // 1234.5 is a tie and moves up to 1,235; 4.4 drops to 4 and is then padded to two digits.
  EXPECT_EQ(format_number(STRING_FORMAT::INTEGER_COMMA, 1234.5), "1,235");
  EXPECT_EQ(format_number(STRING_FORMAT::INTEGER_ZERO_1, 4.4f), "04");
}

}  // namespace
