#include "station/modem/frame_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "station/modem/bell202.h"

namespace qav {

namespace {

// One bit long: a window that lies within one tone's run of bits holds
// that tone alone, and runs of two bits or more are common (a 1 keeps the
// tone, and every flag keeps it for six).
constexpr size_t kWindow = bell202::kSamplesPerBit;
constexpr size_t kHop = 4;
// A window counts for a tone when that tone alone explains this share of
// what the best windows of the frame explain: windows that straddle a
// change of tone fall short of it, while noise lowers all windows alike.
constexpr double kPureShare = 0.9;
// Which of the windows ranked by explained share set the mark that "best"
// means: a high percentile, so a few freak windows do not.
constexpr double kBestRank = 0.95;

// The least-squares fit of one tone (a cosine and a sine of any phase) to
// a window: the same basis serves every window, so the inverse of its Gram
// matrix is worked out once.
struct ToneFit {
    double Cos[kWindow];
    double Sin[kWindow];
    double Icc, Ics, Iss;  // inverse Gram matrix

    explicit ToneFit(double hz) {
        double cc = 0, cs = 0, ss = 0;
        for (size_t t = 0; t < kWindow; ++t) {
            const double phase = bell202::kTwoPi * hz * static_cast<double>(t) / bell202::kSampleRate;
            Cos[t] = std::cos(phase);
            Sin[t] = std::sin(phase);
            cc += Cos[t] * Cos[t];
            cs += Cos[t] * Sin[t];
            ss += Sin[t] * Sin[t];
        }
        const double det = cc * ss - cs * cs;
        Icc = ss / det;
        Ics = -cs / det;
        Iss = cc / det;
    }

    // The fitted tone's amplitude and the energy of the window it explains.
    void fit(const int16_t* x, double& amplitude, double& explained) const {
        double bc = 0, bs = 0;
        for (size_t t = 0; t < kWindow; ++t) {
            bc += x[t] * Cos[t];
            bs += x[t] * Sin[t];
        }
        const double a = Icc * bc + Ics * bs;
        const double b = Ics * bc + Iss * bs;
        amplitude = std::hypot(a, b);
        explained = a * bc + b * bs;
    }
};

struct Window {
    double Amplitude;
    double Share;  // of the window's energy the tone explains
};

double percentile(std::vector<double> values, double rank) {
    const size_t i = static_cast<size_t>(rank * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(i), values.end());
    return values[i];
}

// The tone's amplitude while it is sent: the median over the windows it
// explains almost wholly.
double toneAmplitude(const std::vector<Window>& windows) {
    if (windows.empty()) return 0;
    std::vector<double> shares;
    shares.reserve(windows.size());
    for (const Window& w : windows) shares.push_back(w.Share);
    const double best = percentile(shares, kBestRank);
    // A tone that explains no window better than the other could is not
    // being sent.
    if (best <= 0.5) return 0;
    std::vector<double> amplitudes;
    for (const Window& w : windows) {
        if (w.Share >= kPureShare * best) amplitudes.push_back(w.Amplitude);
    }
    return percentile(amplitudes, 0.5);
}

}  // namespace

double amplitudeDbfs(double amplitude) {
    if (amplitude <= 0) return kNoLevelDbfs;
    return std::max(kNoLevelDbfs, 20.0 * std::log10(amplitude / bell202::kFullScale));
}

FrameLevels measureFrameLevels(SampleView frameSamples) {
    FrameLevels levels;
    levels.LevelDbfs = levels.MarkDbfs = levels.SpaceDbfs = kNoLevelDbfs;
    const size_t n = frameSamples.size;
    if (n == 0) return levels;
    double energy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = frameSamples[i];
        energy += x * x;
        if (reachesFullScale(x)) levels.Clipping = true;
    }
    // A sine's RMS is its amplitude over the square root of 2.
    levels.LevelDbfs = amplitudeDbfs(std::sqrt(2.0 * energy / static_cast<double>(n)));
    if (n < kWindow) return levels;

    static const ToneFit mark(bell202::kMarkHz);
    static const ToneFit space(bell202::kSpaceHz);
    std::vector<Window> marks, spaces;
    marks.reserve((n - kWindow) / kHop + 1);
    spaces.reserve(marks.capacity());
    // The energy of the window, kept running as it slides.
    double windowEnergy = 0;
    for (size_t t = 0; t < kWindow; ++t) windowEnergy += static_cast<double>(frameSamples[t]) * frameSamples[t];
    for (size_t at = 0; at + kWindow <= n; at += kHop) {
        if (at > 0) {
            for (size_t t = at - kHop; t < at; ++t) {
                const double out = frameSamples[t], in = frameSamples[t + kWindow];
                windowEnergy += in * in - out * out;
            }
        }
        if (windowEnergy <= 0) continue;
        Window m{}, s{};
        double explained = 0;
        mark.fit(frameSamples.data + at, m.Amplitude, explained);
        m.Share = explained / windowEnergy;
        space.fit(frameSamples.data + at, s.Amplitude, explained);
        s.Share = explained / windowEnergy;
        marks.push_back(m);
        spaces.push_back(s);
    }
    levels.MarkDbfs = amplitudeDbfs(toneAmplitude(marks));
    levels.SpaceDbfs = amplitudeDbfs(toneAmplitude(spaces));
    return levels;
}

std::string frameLevelsText(const FrameLevels& levels) {
    char text[128];
    std::snprintf(text, sizeof text, "level %.1f dBFS, mark %.1f, space %.1f dBFS, twist %+.1f dB%s",
                  levels.LevelDbfs, levels.MarkDbfs, levels.SpaceDbfs, levels.twistDb(),
                  levels.Clipping ? ", clipping" : "");
    return text;
}

}  // namespace qav
