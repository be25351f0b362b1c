/*
 * Tests the WAV writer against a header spelled out byte by byte, and the reader against the
 * writer's own output. Variants are made by changing single header bytes at fixed offsets: 20 is
 * the format code, 22 the channel count and 34 the bits per sample.
 */
#include "station/audio/wav_file.h"

#include <gtest/gtest.h>

namespace qav {
namespace {

std::string asString(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(WavFileTest, HeaderIsThe44ByteMonoPCMForm) {
    std::vector<int16_t> samples = {0, 1, -1, 32767, -32768};
    Bytes wav = encodePCM16WAV(samples, 48000);
    ASSERT_EQ(wav.size(), 44u + 2 * samples.size());
    // The sizes follow from five samples: 10 data bytes, and 46 = 36 + 10. The bytes 0x80 0xBB are
    // 48000, and 0x00 0x77 0x01 0 are 96000 bytes per second.
    const uint8_t expected[44] = {'R', 'I', 'F', 'F', 46, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                  16,  0,   0,   0,   1,  0, 1, 0, 0x80, 0xBB, 0, 0, 0x00, 0x77, 0x01, 0,
                                  2,   0,   16,  0,   'd', 'a', 't', 'a', 10, 0, 0, 0};
    EXPECT_TRUE(std::equal(expected, expected + 44, wav.begin()));
    // The fourth sample starts at byte 6 of the data.
    EXPECT_EQ(wav[44 + 6], 0xFF);  // 32767 little-endian
    EXPECT_EQ(wav[44 + 7], 0x7F);
}

TEST(WavFileTest, ReadsBackWhatItWrites) {
    std::vector<int16_t> samples = {5, -5, 1000, -32768, 32767};
    Result<WavAudio> wav = parseWav(asString(encodePCM16WAV(samples, 48000)));
    ASSERT_TRUE(wav.ok()) << wav.Err.message();
    EXPECT_EQ(wav.Value.SampleRate, 48000u);
    EXPECT_EQ(wav.Value.Channels, 1);
    EXPECT_EQ(wav.Value.Samples, samples);
}

TEST(WavFileTest, StereoGivesTheLeftChannelAndTruncatedDataWhatIsThere) {
    std::string wav = asString(encodePCM16WAV(std::vector<int16_t>{1, 100, 2, 200, 3, 300}, 48000));
    // The same 12 data bytes now count as three frames of two samples each, and the first of each
    // pair is kept.
    wav[22] = 2;  // channels
    EXPECT_EQ(parseWav(wav).Value.Samples, (std::vector<int16_t>{1, 2, 3}));
    wav[22] = 1;
    // Leaves 9 of the 12 data bytes, which is four whole samples and one odd byte.
    wav.resize(wav.size() - 3);  // data size now claims more than the file holds
    EXPECT_EQ(parseWav(wav).Value.Samples, (std::vector<int16_t>{1, 100, 2, 200}));
}

TEST(WavFileTest, RefusesWhatItCannotDecodeWithAReason) {
    std::string good = asString(encodePCM16WAV(std::vector<int16_t>{1, 2}, 48000));
    std::string eightBit = good;
    eightBit[34] = 8;
    std::string flt = good;
    flt[20] = 3;
    // The cuts fall on chunk borders: 20 bytes end just after the format chunk's own header, and
    // 36 bytes just after its body. The "junk" case needs an explicit length because its text
    // contains zero bytes; it leaves 4 bytes after WAVE, too few for a chunk header.
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"", "not a RIFF/WAVE file"},
        {std::string("RIFF\x10\0\0\0WAVEjunk", 16), "WAV file has no format chunk"},
        {good.substr(0, 20), "truncated WAV format chunk"},
        {good.substr(0, 36), "WAV file has no data chunk"},
        {eightBit, "WAV holds 8-bit samples, not 16-bit"},
        {flt, "WAV holds floating-point samples, not 16-bit PCM"},
    };
    for (const Case& c : cases) {
        Result<WavAudio> wav = parseWav(c.bytes);
        EXPECT_FALSE(wav.ok());
        EXPECT_EQ(wav.Err.message(), c.message);
    }
}

}  // namespace
}  // namespace qav
