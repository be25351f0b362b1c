#pragma once
// The addresses other computers may connect from (the configuration's
// server_allow): a comma-separated list of IPv4 addresses ("192.168.1.20")
// and prefixes ("192.168.1.0/24"). An empty list lets in whoever can reach
// the port; a list that is set lets in only the addresses it names, and
// 127.0.0.1, from which this computer's programs reach the servers in
// either mode. A list whose entries are all invalid lets in 127.0.0.1
// alone: a mistyped list never opens the port wider.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qav {

struct AddressPrefix {
    uint32_t Base = 0;  // host order, the bits past the prefix cleared
    int Bits = 32;      // 0 to 32
};

struct ClientAllowList {
    bool Set = false;  // false: every address may connect
    std::vector<AddressPrefix> Prefixes;

    // address in host order.
    bool admits(uint32_t address) const;
};

struct ParsedAllowList {
    ClientAllowList List;
    // Why each entry that is not an address or a prefix was left out:
    // "\"<entry>\" is not an IPv4 address or prefix (such as 192.168.1.20 or 192.168.1.0/24)".
    std::vector<std::string> Invalid;
};

// Blanks around entries are ignored, and so are empty entries; a text of
// blanks alone is the empty list.
ParsedAllowList parseAllowList(std::string_view text);

}  // namespace qav
