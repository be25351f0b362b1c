#pragma once
// Constants of the 1200-baud Bell 202 modem shared by the modulator, the
// demodulator and the carrier detector.

namespace qav::bell202 {

constexpr int kSampleRate = 48000;
constexpr int kBitRate = 1200;
constexpr int kSamplesPerBit = kSampleRate / kBitRate;  // 40
constexpr double kMarkHz = 1200.0;
constexpr double kSpaceHz = 2200.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFullScale = 32767.0;
constexpr unsigned char kFlag = 0x7E;

// What every transmitter in the station uses: 300 ms of flags before the
// frame, 80 ms after it, 0.65 of full scale.
constexpr int kTxDelayMs = 300;
constexpr int kTxTailMs = 80;
constexpr double kTxAmplitude = 0.65;

}  // namespace qav::bell202
