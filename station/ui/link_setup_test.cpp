#include "station/ui/link_setup.h"

#include <gtest/gtest.h>

#include <vector>

namespace qav {
namespace {

TEST(LinkSetup, TheFieldsShowTheConfigurationAndOfferTheConventionalPort) {
    Config cfg = defaultConfig();
    LinkFields f = linkFieldsOf(cfg);
    EXPECT_FALSE(f.KissOn);
    EXPECT_EQ(f.KissPort, "");
    EXPECT_FALSE(f.AgwOn);
    EXPECT_EQ(f.AgwPort, "");
    EXPECT_FALSE(f.Network);
    EXPECT_EQ(f.Allowed, "");
    cfg.KissPort = 9001;
    cfg.ServerNetwork = true;
    cfg.ServerAllow = "192.168.1.0/24";
    f = linkFieldsOf(cfg);
    EXPECT_EQ(f.Allowed, "192.168.1.0/24");
    EXPECT_TRUE(f.KissOn);
    EXPECT_EQ(f.KissPort, "9001");
    EXPECT_FALSE(f.AgwOn);
    EXPECT_TRUE(f.Network);

    EXPECT_EQ(offeredPort("", kKissConventionalPort), "8001");
    EXPECT_EQ(offeredPort("  ", kAgwConventionalPort), "8000");
    // What the operator typed, even wrong, is left for SAVE to judge.
    EXPECT_EQ(offeredPort("9001", kKissConventionalPort), "9001");
    EXPECT_EQ(offeredPort("x", kKissConventionalPort), "x");
}

TEST(LinkSetup, SaveChecksThePortsOfTheServersThatAreOn) {
    struct Case {
        LinkFields fields;
        const char* error;  // null when the fields pass
        int64_t kiss, agw;
    };
    const std::vector<Case> cases = {
        {{true, "8001", true, "8000", false}, nullptr, 8001, 8000},
        {{true, " 1 ", false, "", true}, nullptr, 1, 0},
        {{false, "", true, "65535", false}, nullptr, 0, 65535},
        // A server that is off keeps no port, whatever its edit holds.
        {{false, "nonsense", false, "8001", false}, nullptr, 0, 0},
        {{false, "8000", true, "8000", false}, nullptr, 0, 8000},
        {{true, "", false, "", false}, "KISS port must be a whole number 1 to 65535", 0, 0},
        {{true, "0", false, "", false}, "KISS port must be a whole number 1 to 65535", 0, 0},
        {{true, "65536", false, "", false}, "KISS port must be a whole number 1 to 65535", 0, 0},
        {{true, "-8001", false, "", false}, "KISS port must be a whole number 1 to 65535", 0, 0},
        {{true, "80.01", false, "", false}, "KISS port must be a whole number 1 to 65535", 0, 0},
        {{true, "99999999999999999999", false, "", false}, "KISS port must be a whole number 1 to 65535", 0, 0},
        {{true, "8001", true, "8 000", false}, "AGW port must be a whole number 1 to 65535", 0, 0},
        // The KISS port is judged first.
        {{true, "x", true, "y", false}, "KISS port must be a whole number 1 to 65535", 0, 0},
        {{true, "8001", true, " 8001", false}, "KISS and AGW ports must differ", 0, 0},
        {{true, "8001", false, "", true, "192.168.1.20, 10.0.0.0/8"}, nullptr, 8001, 0},
        {{true, "8001", false, "", true, "192.168.1.20, 10.0.0.0/33"},
         "Allowed addresses: \"10.0.0.0/33\" is not an IPv4 address or prefix (such as 192.168.1.20 or 192.168.1.0/24)",
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.KissPort + "|" + c.fields.AgwPort);
        Result<LinkConfig> link = checkLinkFields(c.fields);
        if (c.error != nullptr) {
            EXPECT_EQ(link.Err.message(), c.error);
            continue;
        }
        ASSERT_TRUE(link.ok()) << link.Err.message();
        EXPECT_EQ(link.Value.KissPort, c.kiss);
        EXPECT_EQ(link.Value.AgwPort, c.agw);
        EXPECT_EQ(link.Value.ServerNetwork, c.fields.Network);
    }
}

TEST(LinkSetup, SavingReplacesEveryLinkFieldAndShowsAgain) {
    Result<LinkConfig> link = checkLinkFields({true, "8001", false, "", true, " 192.168.1.20 "});
    ASSERT_TRUE(link.ok());
    Config cfg = defaultConfig();
    cfg.AgwPort = 8000;
    applyLinkConfig(cfg, link.Value);
    EXPECT_EQ(cfg.KissPort, 8001);
    EXPECT_EQ(cfg.AgwPort, 0);
    EXPECT_TRUE(cfg.ServerNetwork);
    EXPECT_EQ(cfg.ServerAllow, "192.168.1.20");
    const LinkFields shown = linkFieldsOf(cfg);
    EXPECT_TRUE(shown.KissOn);
    EXPECT_EQ(shown.KissPort, "8001");
    EXPECT_FALSE(shown.AgwOn);
    EXPECT_TRUE(shown.Network);
}

TEST(LinkSetup, TheNowLineSaysWhatListens) {
    EXPECT_EQ(linkNowText({}), "NOW: both servers off");
    LinkStatus s;
    s.Agw = {8000, true, 1, ""};
    s.Network = true;
    EXPECT_EQ(linkNowText(s), "NOW: AGW on port 8000 (1 client) - other computers allowed");
}

}  // namespace
}  // namespace qav
