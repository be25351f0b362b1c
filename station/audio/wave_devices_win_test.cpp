// The real winmm table on the test environment's virtual sound card.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/case_fold.h"
#include "station/audio/playback.h"
#include "station/audio/wave_devices.h"

namespace qav {
namespace {

// Compares exactly, unlike findDevice, so a name listed in the wrong letter case is not accepted.
bool listed(const std::vector<AudioDevice>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const AudioDevice& d) { return d.Name == name; });
}

TEST(WaveDevicesWinTest, ListsTheVirtualCableAfterTheDefaultEntry) {
    std::vector<AudioDevice> out = outputDevices();
    std::vector<AudioDevice> in = inputDevices();
    // These are assertions because entries 0 are indexed below: the mapper and at least one real
    // device must be there.
    ASSERT_GE(out.size(), 2u);
    ASSERT_GE(in.size(), 2u);
    EXPECT_EQ(out[0], (AudioDevice{kWaveMapper, "Windows Default / WAVE_MAPPER"}));
    EXPECT_EQ(in[0], (AudioDevice{kWaveMapper, "Windows Default / WAVE_MAPPER"}));
    EXPECT_TRUE(listed(out, "Null Output")) << "outputs: " << out.size();
    EXPECT_TRUE(listed(in, "Monitor of Null Output")) << "inputs: " << in.size();
    // With no gaps, IDs trail list positions by one: out[1] is device 0.
    for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].ID, i - 1);  // every query succeeds here

    // The configured name in another letter case picks the same device.
    std::string shouted = "MONITOR OF NULL OUTPUT";
    AudioDevice monitor = findDevice(in, shouted);
    EXPECT_EQ(monitor.Name, "Monitor of Null Output");
    // A failed lookup would return entry 0, the mapper, so this tells a match from the fallback.
    EXPECT_NE(monitor.ID, kWaveMapper);
}

TEST(WaveDevicesWinTest, PlaysABurstToCompletionOnTheDefaultOutput) {
    SystemClock realTime;
    // The empty name falls back to the mapper. At 48000 samples a second, 9600 samples last 0.2
    // seconds.
    auto p = preparePlayback(findDevice(outputDevices(), ""), std::vector<int16_t>(9600, 1000), winmm(), realTime);
    ASSERT_TRUE(p.ok()) << p.Err.message();
    // Play returns an error that tests false when there is none; after Close the same call must
    // report one.
    EXPECT_FALSE(p.Value->Play());
    p.Value->Close();
    EXPECT_TRUE(p.Value->isClosed());
    EXPECT_EQ(p.Value->Play().message(), "audio output is not prepared");
}

// Index 4000 is far beyond the devices present, so the open must fail and its result code must
// reach the message.
TEST(WaveDevicesWinTest, OpeningADeviceThatDoesNotExistFailsWithItsMMResult) {
    SystemClock realTime;
    auto p = preparePlayback(AudioDevice{4000, "gone"}, std::vector<int16_t>(10, 0), winmm(), realTime);
    EXPECT_EQ(p.Err.message(), "audio output open failed (MMRESULT 2)");  // MMSYSERR_BADDEVICEID
}

}  // namespace
}  // namespace qav
