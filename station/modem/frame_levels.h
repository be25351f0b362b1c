#pragma once
// The audio levels of one frame heard, measured on that frame's own
// samples, in dB relative to full scale (a sine that reaches full scale is
// 0 dBFS): the frame's level (the RMS of its audio) and the levels of its
// mark (1200 Hz) and space (2200 Hz) tones, whose difference is the twist
// that pre-emphasis and de-emphasis give them.

namespace qav {

struct FrameLevels {
    double LevelDbfs = 0;
    double MarkDbfs = 0;
    double SpaceDbfs = 0;

    double twistDb() const { return MarkDbfs - SpaceDbfs; }
};

}  // namespace qav
