/*
 * Checks the four pieces that turn receiver bytes into a fix, each against tables of input and
 * expected result: the checksum, one coordinate, one whole sentence and the splitting of bytes
 * into lines. Bodies closed by withSum carry a matching checksum, so when the parser refuses one
 * of them the cause lies in its fields. The parser gets its time stamps as arguments, which keeps
 * the results independent of the clock. The motion test also stores parsed sentences in a
 * GPSState, where order matters: speed and course must come from an RMC before a GGA can keep
 * them. An assembler holds the unfinished line between calls, so tests that split a line must feed
 * the same object.
 */
#include "station/gps/nmea.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace qav {
namespace {

// Arbitrary but non-zero moments, so that an accepted sentence left unstamped would differ from
// them. The steady time is compared with Fix.Seen and the wall time with Fix.At.
const SteadyTime kNow = SteadyTime(std::chrono::hours(5));
const WallTime kWallNow = WallTime(std::chrono::hours(24 * 365 * 54));

// The two digits at the end hold for exactly these bytes, so a change to any field needs a new
// checksum. Other tests also rely on its fields: 48 degrees 07.038 minutes is 48.1173, the speed
// is 22.4 and the course 84.4.
const char* kRMC = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
const char* kGGA = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

// body between "$" and "*" with its checksum.
std::string withSum(const std::string& body) {
    // The bytes are read as unsigned char because a negative char would set the high bits of sum
    // and print as more than two digits. This way sum stays within 0 ... 255.
    unsigned sum = 0;
    for (unsigned char c : body) sum ^= c;
    // Holds the asterisk, two hexadecimal digits and the closing zero, four bytes in all.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// The changed-byte case turns 022.4 into 022.5. The characters "4" and "5" differ in their lowest
// bit, so the true sum moves from 6A to 6B and the stated 6A no longer matches. "$*00" passes
// because the exclusive-or of no bytes is zero.
TEST(NMEAChecksum, Cases) {
    struct Case {
        std::string sentence;
        bool ok;
    };
    const std::vector<Case> cases = {
        {kRMC, true},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6a", true},  // lower-case hex
        {"  $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n", true},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A trailing", true},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", true},  // no checksum at all
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6B", false},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6", false},  // one digit
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*", false},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6G", false},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.5,084.4,230394,003.1,W*6A", false},  // a changed byte
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", false},   // no "$"
        {"", false},
        {"   ", false},
        {"$*00", true},
    };
    for (const Case& c : cases) EXPECT_EQ(nmeaChecksumOK(c.sentence), c.ok) << c.sentence;
}

// Traced for "4807.038": the last two digits before the point begin the minutes, so 07.038 / 60 =
// 0.1173 is added to 48. With fewer than three digits before the point there are no degrees at
// all, and "7" is 7 / 60 = 0.116667.
TEST(NMEACoord, DegreesAndMinutesWithTheirHemisphere) {
    struct Case {
        const char* value;
        const char* hemisphere;
        double maxDegrees;
        double degrees;
    };
    const std::vector<Case> cases = {
        {"4807.038", "N", kMaxLatitude, 48.1173},
        {"4807.038", "S", kMaxLatitude, -48.1173},
        {"01131.000", "E", kMaxLongitude, 11.516667},
        {"01131.000", "W", kMaxLongitude, -11.516667},
        {"01131.000", "w", kMaxLongitude, 11.516667},  // only the upper-case letter counts
        {"01131.000", "", kMaxLongitude, 11.516667},
        {"0000.000", "S", kMaxLatitude, 0},
        {"17959.999", "W", kMaxLongitude, -179.99998333},
        {"9000.0", "N", kMaxLatitude, 90},
        {"18000.00000", "E", kMaxLongitude, 180},
        {"4859.99999", "N", kMaxLatitude, 48.99999983},
        {"12345.67", "E", kMaxLongitude, 123.761167},
        // Whole minutes without a fraction, leading zeros, minutes alone.
        {"4807", "N", kMaxLatitude, 48.116667},
        {"000004807.5", "N", kMaxLatitude, 48.125},
        {"30.0", "N", kMaxLatitude, 0.5},
        {"7", "E", kMaxLongitude, 0.116667},
    };
    for (const Case& c : cases) {
        Result<double> r = nmeaCoord(c.value, c.hemisphere, c.maxDegrees);
        // Stops the test here, since Value means nothing after a failure.
        ASSERT_TRUE(r.ok()) << c.value << ": " << r.Err.message();
        // The expected values are rounded, 11.516667 standing for 11.51666..., so the comparison
        // allows a millionth of a degree.
        EXPECT_NEAR(r.Value, c.degrees, 1e-6) << c.value << " " << c.hemisphere;
    }
}

// Only plain digits with at most one decimal point are a coordinate, with
// minutes below 60 and within the latitude's or longitude's range: anything
// else would be reported on the air as a position that does not exist.
TEST(NMEACoord, RefusesWhatIsNoCoordinate) {
    struct Case {
        std::string value;
        double maxDegrees;
    };
    // Several cases sit just past a limit: "4860.000" has minutes of exactly 60, "9000.0001" is
    // under two millionths of a degree beyond the pole, and "12345.67" is a good longitude but is
    // tried here as a latitude. "99" consists of minutes alone, and they are too large.
    const std::vector<Case> cases = {
        Case{"", kMaxLatitude}, Case{"48O7.038", kMaxLatitude}, Case{"nan", kMaxLatitude},
        Case{"inf", kMaxLongitude}, Case{" 4807.038", kMaxLatitude}, Case{"4807.038 ", kMaxLatitude},
        Case{"1e300", kMaxLatitude}, Case{"4.807038e3", kMaxLatitude}, Case{"4807.038E0", kMaxLatitude},
        Case{"+4807.038", kMaxLatitude}, Case{"-4807.038", kMaxLatitude}, Case{"4807.0.38", kMaxLatitude},
        Case{"4807.", kMaxLatitude}, Case{".5", kMaxLatitude}, Case{".", kMaxLatitude},
        Case{"4807,038", kMaxLatitude}, Case{"0x12", kMaxLatitude},
        Case{"4860.000", kMaxLatitude}, Case{"4875.000", kMaxLatitude}, Case{"99", kMaxLongitude},
        Case{"9959.999", kMaxLatitude}, Case{"9000.0001", kMaxLatitude}, Case{"12345.67", kMaxLatitude},
        Case{"18000.001", kMaxLongitude}, Case{"18100.000", kMaxLongitude},
        Case{"99999999999999999999999999999999999999.5", kMaxLongitude},
        Case{std::string(400, '9'), kMaxLongitude},
    };
    for (const Case& c : cases) {
        // "N" serves for the longitudes too, because the hemisphere only decides the sign and the
        // range comes from maxDegrees.
        Result<double> r = nmeaCoord(c.value, "N", c.maxDegrees);
        EXPECT_FALSE(r.ok()) << c.value << " gave " << r.Value;
    }
}

// There are three outcomes: accepted with a valid fix, accepted as a report of no fix, and not
// accepted. The last two must stay apart, because storing a report of no fix clears the position,
// while a damaged or foreign sentence says nothing about the fix.
TEST(ParseNMEA, WhichSentencesAreAccepted) {
    struct Case {
        std::string sentence;
        bool accepted;
        bool valid;
    };
    // The explicit length of 11 in the last case keeps the zero byte and the two characters after
    // it, which a plain C string would cut off.
    const std::vector<Case> cases = {
        {kRMC, true, true},
        {kGGA, true, true},
        {withSum("GNRMC,083559.00,A,4717.11437,N,00833.91522,E,0.004,77.52,091202,,,A"), true, true},
        {withSum("GNGGA,092725.00,4717.11399,N,00833.91590,E,1,08,1.01,499.6,M,48.0,M,,"), true, true},
        {withSum("gprmc,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), true, true},
        {withSum("GpGgA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), true, true},
        {withSum("GLRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), false, false},
        {withSum("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"), false, false},
        {withSum("BDGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), false, false},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", true, true},  // unchecked
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*00", false, false},
        // Status V, or too few fields for a position: accepted as no fix.
        {withSum("GPRMC,123519,V,,,,,,,230394,,"), true, false},
        {withSum("GPRMC,123519,A,4807.038,N,01131.000,E,022.4"), true, false},
        {withSum("GPRMC,123519,a,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), true, false},
        // Fix quality 0 is no fix; an empty quality with empty coordinates
        // is nothing at all.
        {withSum("GPGGA,123519,,,,,0,00,,,M,,M,,"), true, false},
        {withSum("GPGGA,123519,,,,,,00,,,M,,M,,"), false, false},
        {withSum("GPGGA,123519,4807.038,N,,E,1,08,0.9,545.4,M,46.9,M,,"), false, false},
        {withSum("GPRMC,123519,A,,N,01131.000,E,022.4,084.4,230394,003.1,W"), false, false},
        {withSum("GPGGA,123519,4807.038,N,01131.000"), false, false},  // fewer than 7 fields
        // A coordinate that is no position: the sentence is dropped.
        {withSum("GPRMC,123519,A,9959.999,N,01131.000,E,022.4,084.4,230394,003.1,W"), false, false},
        {withSum("GPRMC,123519,A,4807.038,N,18000.010,W,022.4,084.4,230394,003.1,W"), false, false},
        {withSum("GPGGA,123519,4875.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), false, false},
        {withSum("GPGGA,123519,1e300,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), false, false},
        {withSum("GNGGA,123519,4807.038,N,-01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), false, false},
        {"$GPGGA", false, false},
        {"", false, false},
        {std::string("$GPRMC,1\0,A", 11), false, false},
    };
    for (const Case& c : cases) {
        NMEASentence s = parseNMEA(c.sentence, kNow, kWallNow);
        EXPECT_EQ(s.Accepted, c.accepted) << c.sentence;
        // Checked for refused sentences as well: their Fix must not be marked valid.
        EXPECT_EQ(s.Fix.Valid, c.valid) << c.sentence;
        if (s.Accepted) {
            EXPECT_EQ(s.Fix.Seen, kNow);
            EXPECT_EQ(s.Fix.At, kWallNow);
        }
        // A report of no fix must bring nothing along. KeepsMotion has to be false even for a GGA
        // with quality 0, or the old speed would outlive the position.
        if (s.Accepted && !s.Fix.Valid) {
            EXPECT_EQ(s.Fix.Lat, 0) << c.sentence;
            EXPECT_EQ(s.Fix.Lon, 0) << c.sentence;
            EXPECT_EQ(s.Fix.SpeedKnots, 0) << c.sentence;
            EXPECT_FALSE(s.KeepsMotion) << c.sentence;
        }
    }
}

// Follows speed and course from the sentence into the stored state: an RMC sets them, a GGA moves
// the position and leaves them alone, and a report of no fix wipes both.
TEST(ParseNMEA, RMCCarriesMotionAndGGAKeepsIt) {
    NMEASentence rmc = parseNMEA(kRMC, kNow, kWallNow);
    EXPECT_NEAR(rmc.Fix.Lat, 48.1173, 1e-6);
    EXPECT_NEAR(rmc.Fix.Lon, 11.516667, 1e-6);
    EXPECT_DOUBLE_EQ(rmc.Fix.SpeedKnots, 22.4);
    EXPECT_DOUBLE_EQ(rmc.Fix.Course, 84.4);
    EXPECT_FALSE(rmc.KeepsMotion);

    NMEASentence emptyMotion =
        parseNMEA(withSum("GPRMC,123519,A,3351.408,S,15112.918,E,,x,230394,003.1,W"), kNow, kWallNow);
    // An empty speed and the unreadable course "x" each become 0 without costing the position its
    // validity. The latitude is 51.408 / 60 = 0.8568 added to 33, negative for "S".
    EXPECT_TRUE(emptyMotion.Fix.Valid);
    EXPECT_NEAR(emptyMotion.Fix.Lat, -33.8568, 1e-6);
    EXPECT_EQ(emptyMotion.Fix.SpeedKnots, 0);
    EXPECT_EQ(emptyMotion.Fix.Course, 0);

    // Motion no receiver can have is taken as none.
    struct MotionCase {
        const char* speed;
        const char* course;
        double wantSpeed, wantCourse;
    };
    // Speed and course are judged separately: "-10" is dropped as a course while the speed of 5
    // beside it stays. A course of 360 itself is still kept as it is.
    for (const MotionCase& c : {MotionCase{"-5.0", "400.0", 0, 0}, MotionCase{"5.0", "-10", 5, 0},
                                MotionCase{"0", "360", 0, 360}, MotionCase{"12.5", "359.9", 12.5, 359.9}}) {
        NMEASentence s = parseNMEA(withSum(std::string("GPRMC,123519,A,4807.038,N,01131.000,E,") + c.speed + "," +
                                           c.course + ",230394,003.1,W"),
                                   kNow, kWallNow);
        EXPECT_TRUE(s.Fix.Valid) << c.speed << " " << c.course;
        EXPECT_DOUBLE_EQ(s.Fix.SpeedKnots, c.wantSpeed) << c.speed;
        EXPECT_DOUBLE_EQ(s.Fix.Course, c.wantCourse) << c.course;
    }

    // The RMC has to be stored first, since the GGA below takes over whatever motion the state
    // holds at that moment.
    GPSState state;
    state.accept(rmc.Fix, rmc.KeepsMotion);
    NMEASentence gga = parseNMEA(withSum("GPGGA,123520,4807.040,N,01131.002,E,1,08,0.9,545.4,M,46.9,M,,"),
                                 kNow + std::chrono::seconds(1), kWallNow);
    ASSERT_TRUE(gga.KeepsMotion);
    state.accept(gga.Fix, gga.KeepsMotion);
    // Asked for the very moment the GGA was stamped, so its age is zero. The latitude is the new
    // one, 48 + 07.040 / 60 = 48.117333, while speed and course are still those of the RMC.
    GPSFix f = state.current(kNow + std::chrono::seconds(1));
    EXPECT_TRUE(f.Valid);
    EXPECT_NEAR(f.Lat, 48.117333, 1e-6);
    EXPECT_DOUBLE_EQ(f.SpeedKnots, 22.4);
    EXPECT_DOUBLE_EQ(f.Course, 84.4);

    // A report of no fix clears the position and the motion.
    NMEASentence lost = parseNMEA(withSum("GPRMC,123521,V,,,,,,,230394,,"), kNow, kWallNow);
    // This sentence is stamped kNow, a second earlier than the stored GGA, and is still expected
    // to replace it.
    state.accept(lost.Fix, lost.KeepsMotion);
    f = state.current(kNow + std::chrono::seconds(2));
    EXPECT_FALSE(f.Valid);
    EXPECT_EQ(f.Lat, 0);
    EXPECT_EQ(f.SpeedKnots, 0);
}

// The assembler is passed by reference so that an unfinished line carries over to the next call.
// Each view is copied into a string, so the result does not depend on what the view points to once
// the callback has returned.
std::vector<std::string> assemble(NMEALineAssembler& a, const std::string& bytes) {
    std::vector<std::string> lines;
    a.feed(bytes.data(), bytes.size(), [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

TEST(NMEALines, LinesAcrossReads) {
    NMEALineAssembler a;
    // Without an LF nothing is delivered; the bytes wait for the next call.
    EXPECT_TRUE(assemble(a, "$GPRMC,1,").empty());
    EXPECT_EQ(assemble(a, "A\r\n$GPGGA\r"), std::vector<std::string>{"$GPRMC,1,A"});
    // The kept "$GPGGA" is completed by ",2". The line of blanks is trimmed to nothing and the
    // last one has no bytes, yet both are delivered: empty lines are not filtered out, so a
    // receiver of lines must cope with them.
    EXPECT_EQ(assemble(a, ",2\n \t\n\n"), (std::vector<std::string>{"$GPGGA,2", "", ""}));
    EXPECT_EQ(assemble(a, "a\rb\r\rc\n"), std::vector<std::string>{"abc"});  // CR anywhere is dropped
}

TEST(NMEALines, AnOverlongLineIsDroppedWholeAndTheNextOneRead) {
    // The longest length still kept, the first one dropped, and one far beyond.
    for (size_t length : {kNMEAMaxLine, kNMEAMaxLine + 1, size_t(2000)}) {
        NMEALineAssembler a;
        // The tail of the long line is a sentence of its own: it must not
        // be read as one once the line has overflowed.
        std::string line = std::string(length - std::string(kRMC).size(), 'x') + kRMC;
        // At 1024 bytes the line is full when the CR arrives and still has to be kept, so a
        // dropped CR must not count towards the limit.
        std::vector<std::string> got = assemble(a, line + "\r\n" + kGGA + "\r\n");
        if (length <= kNMEAMaxLine) {
            EXPECT_EQ(got, (std::vector<std::string>{line, kGGA})) << length;
        } else {
            // Getting the second sentence shows that dropping ends at the LF of the long line.
            EXPECT_EQ(got, std::vector<std::string>{kGGA}) << length;
        }
    }
}

// A receiver at the wrong speed: bytes of every value, LF among them now
// and then. Nothing delivered is longer than the limit, nothing of it is
// taken as a fix, and a real sentence afterwards is read.
TEST(NMEALines, NoiseNeverGrowsALineAndNeverBecomesAFix) {
    // The fixed seed gives the same bytes on each run, so the round named in a failure can be
    // repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round) {
        NMEALineAssembler a;
        std::vector<std::string> lines;
        auto keep = [&](std::string_view line) { lines.emplace_back(line); };
        // Up to 39 chunks of up to 256 bytes, at most 9984 bytes in a round; a round without
        // chunks and empty chunks occur too.
        const int chunks = static_cast<int>(random() % 40);
        for (int i = 0; i < chunks; ++i) {
            std::string chunk(random() % 257, '\0');
            // In evenly spread bytes an LF comes about once in 256, so few lines would reach the
            // limit of 1024. Chunks without any LF make overlong lines common, and the "$" put in
            // its place adds possible sentence starts.
            const bool noLineEnds = random() % 2 == 0;
            for (char& c : chunk) {
                c = static_cast<char>(random() % 256);
                if (noLineEnds && c == '\n') c = '$';
            }
            a.feed(chunk.data(), chunk.size(), keep);
        }
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), kNMEAMaxLine);
            EXPECT_FALSE(parseNMEA(line, kNow, kWallNow).Fix.Valid) << "round " << round;
        }
        lines.clear();
        // The leading LF ends whatever the noise left behind, be it a partial line or one being
        // dropped. Without it the sentence would be joined to that rest and lost.
        const std::string tail = std::string("\n") + kRMC + "\r\n";
        a.feed(tail.data(), tail.size(), keep);
        // Must stop the test when it fails, because back() on an empty vector is undefined. Only
        // the last line is compared, since the leading LF may deliver a rest of noise first.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), kRMC) << "round " << round;
    }
}

}  // namespace
}  // namespace qav
