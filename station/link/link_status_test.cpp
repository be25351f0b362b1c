#include "station/link/link_status.h"

#include <gtest/gtest.h>

#include <vector>

namespace qav {
namespace {

LinkServerState listening(uint16_t port, size_t clients) { return {port, true, clients, ""}; }
LinkServerState failed(uint16_t port, std::string problem) { return {port, false, 0, std::move(problem)}; }

TEST(LinkStatus, TheNoteTellsWhatIsListening) {
    struct Case {
        LinkStatus status;
        const char* note;
    };
    const std::vector<Case> cases = {
        // Both off: where to turn them on, whoever may connect.
        {{{}, {}, false}, "KISS/TNC: client interfaces off; turn them on in Setup > Client Interfaces Setup."},
        {{{}, {}, true}, "KISS/TNC: client interfaces off; turn them on in Setup > Client Interfaces Setup."},
        {{listening(8001, 2), listening(8000, 0), false},
         "KISS/TNC: KISS on port 8001 (2 clients), AGW on port 8000 (no clients) - this computer only"},
        {{listening(8001, 1), {}, true}, "KISS/TNC: KISS on port 8001 (1 client) - other computers allowed"},
        {{{}, listening(8100, 0), false}, "KISS/TNC: AGW on port 8100 (no clients) - this computer only"},
        {{failed(8001, "address in use"), listening(8000, 3), false},
         "KISS/TNC: KISS port 8001 not listening: address in use, AGW on port 8000 (3 clients) - this computer only"},
        // Nothing listens, so nobody may connect either way.
        {{failed(8001, "access denied"), {}, true}, "KISS/TNC: KISS port 8001 not listening: access denied"},
        {{{}, failed(8000, ""), false}, "KISS/TNC: AGW port 8000 not listening"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linkNoteText(c.status), c.note);
        // A server that is off is left out even when it carries stale counts.
        LinkStatus stale = c.status;
        if (stale.Kiss.Port == 0) stale.Kiss = {0, true, 5, "old"};
        EXPECT_EQ(linkNoteText(stale), c.note);
    }
}

TEST(LinkStatus, TheStatusTextIsEmptyOnlyWhenBothAreOff) {
    EXPECT_EQ(linkStatusText({}), "");
    EXPECT_EQ(linkStatusText({listening(8001, 0), {}, false}), "KISS on port 8001 (no clients) - this computer only");
}

}  // namespace
}  // namespace qav
