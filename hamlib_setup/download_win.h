#pragma once
// HTTP and HTTPS downloads through WinHTTP, with the proxy the system is set
// to use and redirects followed (never from HTTPS down to HTTP).

#include <chrono>
#include <cstdint>
#include <string>

#include "common/error.h"

namespace qav {

// Fetches url into the file at path (created or truncated). The whole
// exchange, body included, must finish within limit. A body longer than
// maxBytes is fetched no further: the file then holds its first
// maxBytes + 1 bytes, and its size tells the caller, who checks what it
// got, that it is too long, with no more of it on the disk. A status
// outside 200-299 fails with "download returned HTTP " and the status line
// ("404 Not Found"); a transport failure with the system's text. An error
// while writing wins over one while closing.
Error download(const std::string& url, const std::string& path, std::chrono::milliseconds limit,
               uint64_t maxBytes);

}  // namespace qav
