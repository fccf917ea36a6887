#include "efx/geometry/Frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The budgets' warnings name strides so: the teens take "th", every other
// number the suffix of its last digit.
TEST(EFXFrame, OrdinalsTakeTheSuffixOfTheirLastDigitsButTheTeens)
{
    struct Case {
        std::int64_t n;
        const char* said;
    };
    for (const Case& c : {Case{1, "1st"}, Case{2, "2nd"}, Case{3, "3rd"}, Case{4, "4th"}, Case{11, "11th"},
                          Case{12, "12th"}, Case{13, "13th"}, Case{21, "21st"}, Case{22, "22nd"}, Case{23, "23rd"},
                          Case{101, "101st"}, Case{111, "111th"}, Case{112, "112th"}, Case{1002, "1002nd"}})
        EXPECT_EQ(EFX::Frame::ordinal(c.n), c.said);
}

}
