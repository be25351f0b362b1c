#include "common/case_fold.h"

#include <gtest/gtest.h>

namespace qav {
namespace {

TEST(CaseFoldTest, FoldsSingleCodePointsTheUnicodeWay) {
    struct Case {
        char32_t in, out;
    } cases[] = {
        {U'A', U'a'},       {U'z', U'z'},       {U'Ä', U'ä'},     {U'Ω', U'ω'},
        {U'ς', U'σ'},       // final sigma folds with sigma
        {U'ſ', U's'},       // long s
        {U'K', U'k'},       // Kelvin sign
        {U'Ω', U'ω'},       // Ohm sign
        {U'Ж', U'ж'},       {U'Ǆ', U'ǆ'},       {U'ǅ', U'ǆ'},     // title case
        {U'ẞ', U'ß'},       // capital sharp s: simple folding, not "ss"
        {U'ß', U'ß'},       // has only a full folding
        {U'İ', U'İ'},       // only a Turkic folding
        {U'ᾈ', U'ᾀ'},       {U'Ꭰ', U'Ꭰ'},       {U'ꭰ', U'Ꭰ'},     // Cherokee folds to upper case
        {U'𐐀', U'𐐨'},     // outside the basic plane
        {U'1', U'1'},       {U'漢', U'漢'},
    };
    for (const Case& c : cases) EXPECT_EQ(simpleCaseFold(c.in), c.out) << std::hex << uint32_t(c.in);
}

TEST(CaseFoldTest, ComparesWholeTextsIgnoringCaseOnly) {
    EXPECT_TRUE(equalFold("Line In (USB AUDIO CODEC)", "line in (usb audio codec)"));
    EXPECT_TRUE(equalFold("МИКРОФОН (Realtek)", "микрофон (realtek)"));
    EXPECT_TRUE(equalFold("ΣΟΦΙΑ", "σοφια"));
    EXPECT_TRUE(equalFold("", ""));
    EXPECT_FALSE(equalFold("Speakers", "Speakers 2"));
    EXPECT_FALSE(equalFold("Speakers 2", "Speakers"));
    EXPECT_FALSE(equalFold("STRASSE", "straße"));  // that would need full folding
    EXPECT_FALSE(equalFold("Mic\xC3", "Mic\xE3"));  // invalid bytes compare as bytes
    EXPECT_TRUE(equalFold("Mic\xC3", "MIC\xC3"));
}

}  // namespace
}  // namespace qav
