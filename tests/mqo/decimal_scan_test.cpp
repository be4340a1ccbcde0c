// The hand-written decimal reader must stop where std::from_chars stops and read the same value.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>

#include "core/mqo/line_parser.h"

namespace platform::mqo {
namespace {

// Each text goes through both std::from_chars and scanDecimal, which must agree on failure, on the
// stopping point and on the value. "1e+" shows why the stopping point matters: only the "1" is a
// number.
TEST(DecimalScan, StopsWhereFromCharsStopsAndReadsTheSameValue) {
    const char* const cases[] = {
        "0", "-0", "1", "-12.5", "3.", ".5", "-.25", "1e3", "1E-3", "2.5e+2", "1e", "1e+", "7.0x",
        "123456789.123456789", "0.1 0.2", "5)", "1.5e308", "-", ".", "-.", "e5", "abc", "", "0x1p3",
        "00012", "1..2", "1.2.3",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const char* last = text + std::strlen(text);
        double expected = -99, got = -99;
        const std::from_chars_result r = std::from_chars(text, last, expected, std::chars_format::general);
        const char* end = scanDecimal(text, last, &got);
        if (r.ec != std::errc()) {
            EXPECT_EQ(end, nullptr);
            continue;
        }
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end - text, r.ptr - text);
        // Exact equality is meant here: a result that is off in the last bit would fail.
        EXPECT_EQ(got, expected);
    }
}

// The characters beyond the given end would continue the number, so a reader that overran would
// return 12750.
TEST(DecimalScan, NeverReadsPastTheEnd) {
    const char text[] = "12.75e3";
    double value = 0;
    EXPECT_EQ(scanDecimal(text, text + 4, &value), text + 4);  // "12.7"
    EXPECT_DOUBLE_EQ(value, 12.7);
}

}  // namespace
}  // namespace platform::mqo
