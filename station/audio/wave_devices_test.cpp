/*
 * Checks listing, name conversion and lookup against literal results. The listing test works
 * through a fake winmm table whose devices are set before the lists are asked for; the other tests
 * call productName and findDevice directly. Names with non-ASCII letters take the conversion and
 * the case-insensitive match beyond plain Latin text.
 */
#include "station/audio/wave_devices.h"

#include <gtest/gtest.h>

#include "station/audio/fake_winmm.h"

namespace qav {
namespace {

TEST(WaveDevicesTest, ListsStartWithTheWaveMapperAndSkipDevicesWhoseQueryFails) {
    FakeWinmm fake;
    // The failing device in the middle leaves a gap: Line Out must keep device index 2 rather than
    // move up to 1.
    fake.Outputs = {{u"Speakers (USB Audio)"}, {u"Broken", kMMSysErrNoDriver}, {u"Line Out"}};
    fake.Inputs = {{u"Mikrofon (Ä)"}};
    WinmmTable mm = fake.table();

    std::vector<AudioDevice> out = outputDevices(mm);
    std::vector<AudioDevice> expectedOut = {
        {kWaveMapper, "Windows Default / WAVE_MAPPER"}, {0, "Speakers (USB Audio)"}, {2, "Line Out"}};
    EXPECT_EQ(out, expectedOut);
    std::vector<AudioDevice> expectedIn = {{kWaveMapper, "Windows Default / WAVE_MAPPER"}, {0, "Mikrofon (Ä)"}};
    EXPECT_EQ(inputDevices(mm), expectedIn);

    // The same mm is used again, so the table has to answer from the fake's present state.
    fake.Outputs.clear();
    fake.Inputs.clear();
    EXPECT_EQ(outputDevices(mm), (std::vector<AudioDevice>{{kWaveMapper, kWaveMapperName}}));
    EXPECT_EQ(inputDevices(mm), (std::vector<AudioDevice>{{kWaveMapper, kWaveMapperName}}));
}

TEST(WaveDevicesTest, ProductNameStopsAtNulOrAfter32UnitsAndSurvivesBadSurrogates) {
    // All 32 units are filled and no NUL follows, so the array's length alone must end the name.
    char16_t full[32];
    for (char16_t& c : full) c = u'x';
    EXPECT_EQ(productName(full), std::string(32, 'x'));

    char16_t name[32] = {u'A', 0xD83D, 0xDE00, u'B', 0xDC00, u'C', 0, u'D'};
    // The literals are split because B and C are hex digits and would be read as part of the \x
    // escape before them.
    EXPECT_EQ(productName(name), "A\xF0\x9F\x98\x80" "B\xEF\xBF\xBD" "C");
}

TEST(WaveDevicesTest, FindDevicePicksTheFirstCaseInsensitiveMatchElseEntryZero) {
    std::vector<AudioDevice> list = {{kWaveMapper, kWaveMapperName},
                                     {0, "Speakers (USB Audio)"},
                                     {3, "Ηχεία"},
                                     {4, "Speakers (usb audio)"}};
    struct Case {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"SPEAKERS (USB AUDIO)", 0},  // first of two equal names
        {"speakers (usb audio)", 0},
        {"ΗΧΕΊΑ", 3},
        {"", kWaveMapper},
        {"Headphones", kWaveMapper},
        {"Windows default / wave_mapper", kWaveMapper},
    };
    for (const Case& c : cases) EXPECT_EQ(findDevice(list, c.name).ID, c.id) << c.name;
    EXPECT_EQ(findDevice({{kWaveMapper, kWaveMapperName}}, "anything").ID, kWaveMapper);
}

}  // namespace
}  // namespace qav
