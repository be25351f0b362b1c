#pragma once
// The audio levels of one frame heard, measured on that frame's own
// samples, in dB relative to full scale (a sine that reaches full scale is
// 0 dBFS): the frame's level (the RMS of its audio) and the levels of its
// mark (1200 Hz) and space (2200 Hz) tones, whose difference is the twist
// that pre-emphasis and de-emphasis give them.

#include <string>

#include "common/bytes.h"
#include "station/modem/bell202.h"

namespace qav {

struct FrameLevels {
    double LevelDbfs = 0;
    double MarkDbfs = 0;
    double SpaceDbfs = 0;
    bool Clipping = false;  // some sample of the frame reached full scale

    double twistDb() const { return MarkDbfs - SpaceDbfs; }
};

// The levels of the audio of one frame, flags included. AFSK sends one tone
// at a time, so each tone's level is its amplitude while it is sent: every
// bit-long window is fitted by each tone alone (least squares, so windows
// of a fractional number of cycles are not biased), and the windows one
// tone explains almost wholly give that tone's amplitude. Silence, or a
// tone never heard, reads as kNoLevelDbfs.
FrameLevels measureFrameLevels(SampleView frameSamples);

constexpr double kNoLevelDbfs = -120.0;

// A sine of this amplitude, in sample units, as dBFS: 0 for a sine that
// reaches full scale, kNoLevelDbfs for silence and below. The frame levels
// and the receive meter read on this one scale.
double amplitudeDbfs(double amplitude);

// Whether a sample reached full scale, either way: the audio was clipped.
inline bool reachesFullScale(double sample) { return sample >= bell202::kFullScale || sample <= -bell202::kFullScale; }

// "level -18.2 dBFS, mark -21.0, space -23.5 dBFS, twist +2.5 dB", with
// ", clipping" when the frame reached full scale.
std::string frameLevelsText(const FrameLevels& levels);

}  // namespace qav
