#include "station/tx/operator_frame.h"

#include <gtest/gtest.h>

#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/modem/stream_demod.h"

namespace qav {
namespace {

Config packet(const std::string& mode = "PACKET") {
    Config cfg = defaultConfig();
    cfg.Mode = mode;
    cfg.Keying = "VOX";
    cfg.MyCall = "N0CALL-5";
    cfg.Dest = "APQAV";
    cfg.Path = "WIDE1-1,WIDE2-1";
    cfg.APRSComment = "QAV1200";
    return cfg;
}

const PositionReport kNoPosition = [] { return std::optional<std::string>(); };
const PositionReport kSydney = [] { return std::optional<std::string>("!3351.41S/15112.92E>"); };

TEST(OperatorFrame, TheModeDecidesTheInformationAndTheMessageIsSentAsTyped) {
    struct Case {
        const char* mode;
        const char* message;
        const char* line;
    };
    for (const Case& c : {Case{"PACKET", "  hello  ", "N0CALL-5>APQAV,WIDE1-1,WIDE2-1:   hello  "},
                          Case{"PACKET", "", "N0CALL-5>APQAV,WIDE1-1,WIDE2-1: "},
                          Case{"ANYTHING", "x", "N0CALL-5>APQAV,WIDE1-1,WIDE2-1: x"},
                          Case{"APRS", "ignored", "N0CALL-5>APQAV,WIDE1-1,WIDE2-1: !3351.41S/15112.92E>QAV1200"}}) {
        ComposedFrame f = composeFrame(packet(c.mode), c.message, kSydney);
        ASSERT_FALSE(f.Err) << f.Err.message();
        EXPECT_EQ(parseAX25(f.Frame), std::optional<std::string>(c.line)) << c.mode;
        EXPECT_EQ(f.Cfg.Mode, c.mode);
    }
    Config direct = packet();
    direct.Path = "DIRECT";
    EXPECT_EQ(parseAX25(composeFrame(direct, "hi", kNoPosition).Frame), std::optional<std::string>("N0CALL-5>APQAV: hi"));
}

TEST(OperatorFrame, RefusalsComeBackWithTheSnapshotAndNoFrame) {
    Config monitorAndReceiveOnly = packet("MONITOR");
    monitorAndReceiveOnly.Keying = "RECEIVE ONLY";
    Config receiveOnly = packet();
    receiveOnly.Keying = "RECEIVE ONLY";
    Config longDest = packet();
    longDest.Dest = "APQAV12";
    Config badPath = packet();
    badPath.Path = "WIDE1-1,N0CALL-16";
    // A hand-edited file may hold a path no receiver of this station would
    // take back; found by fuzzing the configuration reader.
    Config tenRepeaters = packet();
    tenRepeaters.Path = "WIDE0-1,WI,,NDS,4,,444DE0-1,WI,444DE0-1,WI,4,NELY";
    Config longComment = packet("APRS");
    longComment.APRSComment = std::string(2100, 'Z');
    struct Case {
        Config cfg;
        PositionReport position;
        const char* error;
    };
    const std::vector<Case> cases = {
        {monitorAndReceiveOnly, kSydney, "Monitor mode is receive-only"},
        {receiveOnly, kSydney, "Receive Only blocks transmit"},
        {packet("APRS"), kNoPosition,
         "No valid APRS position is available. Open APRS SETUP and enter manual coordinates or establish a GPS fix"},
        {longDest, kSydney, "destination: callsign must be 1-6 characters"},
        {badPath, kSydney, "path \"N0CALL-16\": invalid SSID"},
        {longComment, kSydney, "the frame would be 2152 bytes, longer than the 2048 the station's receivers take"},
        {tenRepeaters, kSydney, "path \"WIDE0-1,WI,,NDS,4,,444DE0-1,WI,444DE0-1,WI,4,NELY\": more than 8 repeaters"},
    };
    for (const Case& c : cases) {
        ComposedFrame f = composeFrame(c.cfg, "hello", c.position);
        EXPECT_EQ(f.Err.message(), c.error);
        EXPECT_TRUE(f.Frame.empty());
        EXPECT_TRUE(f.Info.empty());
        EXPECT_EQ(f.Cfg.Dest, c.cfg.Dest);
    }
}

// A station like this one hears the longest frame SEND can make: eight
// repeaters and a message at the box's limit, every character three bytes
// of UTF-8 (1610 bytes with the FCS), as well as one of plain letters.
TEST(OperatorFrame, TheLongestMessageIsHeardByTheStationsOwnReceiver) {
    Config eightRepeaters = packet();
    eightRepeaters.Path = "RELAY,WIDE1-1,WIDE2-2,N1ABC-1,N2ABC-2,N3ABC-3,N4ABC-4,N5ABC-5";
    std::string euros;
    for (size_t i = 0; i < kTxMessageLimit; ++i) euros += "\xE2\x82\xAC";
    for (const std::string& message : {euros, std::string(kTxMessageLimit, 'Q')}) {
        ComposedFrame f = composeFrame(eightRepeaters, message, kNoPosition);
        ASSERT_FALSE(f.Err) << f.Err.message();
        std::vector<int16_t> audio = modulate(f.Frame, 300, 180, 0.65);
        audio.resize(audio.size() + 48000, 0);
        StreamDemodulator demod;
        std::vector<DecodedFrame> heard;
        demod.feed(SampleView(audio.data(), audio.size()), heard);
        ASSERT_EQ(heard.size(), 1u) << message.size() << " bytes of message";
        EXPECT_EQ(heard[0].Frame, f.Frame);
    }
}

}  // namespace
}  // namespace qav
