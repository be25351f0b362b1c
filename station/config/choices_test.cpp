/*
 * Holds the setting texts to literal copies, in both directions: text to kind and kind to text.
 * One template does the checking and gets each setting's two functions and its offered pairs, so
 * the five settings are tested alike. Because the texts are written out again here, changing one
 * in the header fails the test, as it would stop matching existing files.
 */
#include "station/config/choices.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace qav {
namespace {

// The texts the window offers and the file holds; the classifier and the
// name must agree with them for every kind, and nothing near them may match.
template <typename Kind>
void expectTexts(Kind (*of)(std::string_view), const char* (*name)(Kind),
                 const std::vector<std::pair<Kind, std::string>>& offered) {
    for (const auto& [kind, text] : offered) {
        // Names the offered text in a failure message, since the expectations below are shared by
        // all of them.
        SCOPED_TRACE(text);
        EXPECT_EQ(of(text), kind);
        EXPECT_EQ(name(kind), text);
        std::string lower = text;
        // std::tolower is undefined for negative values, which a plain char can hold, hence the
        // cast to unsigned char.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // For "VOX" these are "vox", " VOX", "VOX " and "OX": matching neither folds case, trims,
        // nor accepts part of a text.
        for (const std::string& near : {lower, " " + text, text + " ", text.substr(1)})
            EXPECT_EQ(of(near), Kind::Other) << near;
    }
    EXPECT_EQ(of(""), Kind::Other);
    // Both sides are C strings here, so EXPECT_STREQ compares the characters and not the pointers.
    EXPECT_STREQ(name(Kind::Other), "");
}

TEST(ConfigChoices, OfferedTextsClassifyExactly) {
    expectTexts<KeyingKind>(keyingOf, keyingName,
                            {{KeyingKind::VOX, "VOX"},
                             {KeyingKind::ExternalInterface, "EXTERNAL INTERFACE"},
                             {KeyingKind::HamlibPTT, "HAMLIB PTT"},
                             {KeyingKind::ReceiveOnly, "RECEIVE ONLY"}});
    expectTexts<ModeKind>(modeOf, modeName,
                          {{ModeKind::Packet, "PACKET"}, {ModeKind::APRS, "APRS"}, {ModeKind::Monitor, "MONITOR"}});
    expectTexts<PositionSourceKind>(positionSourceOf, positionSourceName,
                                    {{PositionSourceKind::Manual, "MANUAL / FIXED"},
                                     {PositionSourceKind::GPS, "GPS"},
                                     {PositionSourceKind::GPSWithManualBackup, "GPS + MANUAL BACKUP"}});
    expectTexts<BeaconModeKind>(beaconModeOf, beaconModeName,
                                {{BeaconModeKind::Off, "OFF"},
                                 {BeaconModeKind::FixedInterval, "FIXED INTERVAL"},
                                 {BeaconModeKind::Adaptive, "ADAPTIVE"}});
    expectTexts<DigiModeKind>(digiModeOf, digiModeName,
                              {{DigiModeKind::Off, "OFF"},
                               {DigiModeKind::FillIn, "WIDE1-1 FILL-IN"},
                               {DigiModeKind::NewN, "WIDE1/WIDE2 NEW-N"}});
}

}  // namespace
}  // namespace qav
