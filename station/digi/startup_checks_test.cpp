#include "station/digi/startup_checks.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/files.h"
#include "common/test_temp_folder.h"
#include "station/config/config.h"
#include "station/fake_events.h"

namespace qav {
namespace {

struct CheckRun {
    std::vector<std::string> events;
    bool passed = false;
};

CheckRun runWith(Error digi, Error dcd) {
    CheckRun r;
    FakeEvents told([&](const std::string& e) { r.events.push_back(e); });
    StartupCheckHooks h;
    h.Digipeater = [&] {
        r.events.push_back("digi");
        return digi;
    };
    h.CarrierDetect = [&] {
        r.events.push_back("dcd");
        return dcd;
    };
    h.Events = &told;
    h.ForceDigiOff = [&] { r.events.push_back("digi off"); };
    r.passed = runStartupChecks(h);
    return r;
}

TEST(StartupChecks, PassFailAndWhatIsSkipped) {
    CheckRun ok = runWith(Error(), Error());
    EXPECT_TRUE(ok.passed);
    EXPECT_EQ(ok.events, (std::vector<std::string>{"digi", "dcd",
                                                   "log QAV v1.0 BETA DIGI/DCD SELF-TEST PASSED: WIDE1-1 / WIDE2-1 / "
                                                   "WIDE2-2 / duplicate fingerprint / Bell-202 DCD"}));

    CheckRun digi = runWith(Error::fail("WIDE2-2 transform mismatch"), Error());
    EXPECT_FALSE(digi.passed);
    EXPECT_EQ(digi.events,
              (std::vector<std::string>{"digi", "log QAV v1.0 BETA DIGI SELF-TEST FAILED: WIDE2-2 transform mismatch",
                                        "digi off"}));

    CheckRun dcd = runWith(Error(), Error::fail("tone not detected"));
    EXPECT_FALSE(dcd.passed);
    EXPECT_EQ(dcd.events, (std::vector<std::string>{"digi", "dcd",
                                                    "log QAV v1.0 BETA DCD SELF-TEST FAILED: tone not detected",
                                                    "digi off"}));
}

TEST(StartupChecks, TheStationsFailureTurnsTheDigipeaterOffInMemoryOnly) {
    TestTempFolder folder;
    ConfigStore config(folder.path("QAV_v1.0_BETA.cfg"));
    FakeEvents told;
    config.update([](Config& c) { c.DigiMode = "WIDE1-1 FILL-IN"; });
    StartupCheckHooks h = stationStartupCheckHooks(config, told);
    h.CarrierDetect = [] { return Error::fail("forced"); };
    EXPECT_FALSE(runStartupChecks(h));
    EXPECT_EQ(told.logs(), std::vector<std::string>{"QAV v1.0 BETA DCD SELF-TEST FAILED: forced"});
    EXPECT_EQ(config.current().DigiMode, "OFF");
    EXPECT_EQ(fileSize(config.path()), -1);
}

}  // namespace
}  // namespace qav
