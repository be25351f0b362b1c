/*
 * Runs the name rule over a table of typed inputs, including names it leaves alone apart from
 * trimming and case.
 */
#include "station/serial/com_port_name.h"

#include <gtest/gtest.h>

#include "common/format.h"

namespace qav {
namespace {

// The no-break space literal is split before its 3, since a hex escape would otherwise take that
// digit too.
TEST(NormalizeCOM, Rules) {
    struct Case {
        const char* typed;
        const char* want;
    } cases[] = {
        {"5", "COM5"},          {" com5 ", "COM5"},    {"COM5", "COM5"},   {"COM12", "COM12"},
        {"12", "COM12"},        {"\t7\r\n", "COM7"},   {"COM", "COM"},     {"com", "COM"},
        {"", ""},               {"  \t ", ""},         {"co", "CO"},       {"5a", "5A"},
        {"-5", "-5"},           {"+5", "+5"},          {"1 2", "1 2"},     {"/dev/ttyUSB0", "/DEV/TTYUSB0"},
        {"\xC2\xA0" "3", "COM3"}, {"comx", "COMX"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalizeCOM(c.typed), c.want) << quote(c.typed);
}

}  // namespace
}  // namespace qav
