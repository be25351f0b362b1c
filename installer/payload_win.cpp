#include "installer/payload_win.h"

#include <cstddef>

// The archive's bytes, placed in the read-only data section by the
// assembler from the file the build made (QAV_PAYLOAD_ZIP); the section
// goes back to code for what the compiler emits next.
__asm__(".section .rdata,\"dr\"\n"
        ".p2align 4\n"
        ".globl qav_payload_start\n"
        "qav_payload_start:\n"
        ".incbin \"" QAV_PAYLOAD_ZIP "\"\n"
        ".globl qav_payload_end\n"
        "qav_payload_end:\n"
        ".text\n");

extern "C" const char qav_payload_start[];
extern "C" const char qav_payload_end[];

namespace qav {

std::string_view payloadArchive() {
    return std::string_view(qav_payload_start, static_cast<size_t>(qav_payload_end - qav_payload_start));
}

}  // namespace qav
