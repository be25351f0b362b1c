#pragma once
// Bell 202 audio as real senders and radios deliver it, for the tests,
// benchmarks and receive evaluation of the demodulators: a sender whose
// clock is off, tones tilted by pre- or de-emphasis, white noise, impulsive
// clicks and mains hum. All audio is in units of full scale (1.0 = 32767)
// at 48 kHz; every random impairment takes a seed, so the same call makes
// the same audio on every run.

#include <cstdint>
#include <vector>

namespace qav::channel {

using Audio = std::vector<double>;

struct SenderShape {
    // The sender's clock against the nominal one: its bit rate and both tones
    // scale together, as with a sound card whose sample clock is off.
    // 1.01 = 1 % fast. Limits: 0.5 to 2.
    double Clock = 1.0;
    // Peak amplitude of each tone, fractions of full scale (twist is their
    // ratio). Limits: 0 to 1.
    double Mark = 0.5;
    double Space = 0.5;
};

// Continuous-phase AFSK of HDLC bits (NRZI, starting on mark, 0 = change of
// tone), as the station's modulator makes it but for any sender shape.
Audio afskAudio(const std::vector<uint8_t>& bits, const SenderShape& shape);

// The power (mean square) of audio; 0 for none.
double power(const Audio& audio);

// Gaussian white noise of the given RMS over the whole 24 kHz band.
void addWhiteNoise(Audio& audio, double rms, uint32_t seed);

// Clicks at random times (a Poisson process of perSecond on average): each
// an impulse of up to peak as a radio's audio chain passes it on, ringing
// at a random audio frequency and dying away within a few milliseconds.
void addClicks(Audio& audio, double perSecond, double peak, uint32_t seed);

// Mains hum with its harmonics up to about 2.5 kHz, falling off as 1/k:
// the buzz of a ground loop. rms is that of the fundamental. mainsHz must
// divide 48000 into whole samples (50 and 60 do).
void addHum(Audio& audio, double mainsHz, double rms);

// 16-bit samples, clipped at full scale.
std::vector<int16_t> toSamples(const Audio& audio);

}  // namespace qav::channel
