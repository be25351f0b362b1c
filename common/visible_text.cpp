/*
 * Scans received bytes once and rewrites as hex marks those that cannot be shown, judging whole
 * UTF-8 sequences in one function and control bytes alone in the other.
 */
#include "common/visible_text.h"

#include "common/format.h"
#include "common/utf8.h"

namespace qav {

std::string visibleText(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c >= 0x80) {
            // Zero means no valid sequence starts here. Just this byte is marked and the scan
            // resumes at the next one, so the byte C3 followed by "A" gives "<0xC3>A".
            size_t len = utf8SequenceLength(raw, i);
            if (len > 0) {
                out.append(raw.substr(i, len));
                i += len;
                continue;
            }
        } else if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        out += format("<0x%02X>", c);
        ++i;
    }
    return out;
}

std::string visibleControls(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (char ch : raw) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) out += format("<0x%02X>", c);
        else out += ch;
    }
    return out;
}

}  // namespace qav
