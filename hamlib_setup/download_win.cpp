/*
 * Carries out one blocking WinHTTP GET and streams the body into a file. The URL is split into
 * host, port and object, then session, connection and request are opened in that order, each from
 * the one before. An Exchange holds the single deadline: it shortens the timeouts before each
 * network call and words the transport failures. The status is checked before the file is created,
 * so a refused request leaves an existing file at the path untouched. A failure later on leaves
 * whatever part was written.
 */
#include "hamlib_setup/download_win.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/system_error_win.h"
#include "common/format.h"
#include "common/win_handle.h"
#include "common/wstr.h"

namespace qav {

namespace {

// Owns one WinHTTP handle, which must be closed with WinHttpCloseHandle and not CloseHandle, so
// WinHandle cannot hold it.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET h) : h_(h) {}
    ~InternetHandle() {
        if (h_ != nullptr) WinHttpCloseHandle(h_);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HINTERNET h_;
};

// WinHTTP's own codes have their texts in winhttp.dll, not the system's table.
std::string winHttpError(DWORD code) { return systemErrorText(code, GetModuleHandleW(L"winhttp.dll")); }

// The session with the system's proxy settings: the automatic kind where
// Windows has it (8.1 and later), the default configuration before.
HINTERNET openSession() {
    const wchar_t* agent = L"QAV Hamlib Setup/1.0";
    HINTERNET session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    // A null session here is taken to mean that the automatic proxy type is not supported; the
    // second attempt's result is returned even when null, for the caller to test.
    if (session == nullptr)
        session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    return session;
}

// The time budget of one download and the wording of its errors. The deadline is fixed at
// construction, so it must be built before the first network step.
class Exchange {
public:
    Exchange(std::string url, std::chrono::milliseconds limit)
        : url_(std::move(url)), limit_(limit), deadline_(std::chrono::steady_clock::now() + limit) {}

    // Must be called straight after the failed call: the thread's last error is read first, before
    // formatting or another system call can replace it.
    Error failure(const char* during) const { return failure(during, GetLastError()); }
    Error failure(const char* during, DWORD code) const {
        // A different error that turns up after the deadline is also told as a timeout, because
        // the limit has run out by then.
        if (code == ERROR_WINHTTP_TIMEOUT || expired())
            return Error::fail(format("download %s: no answer within %s (%s)", url_.c_str(),
                                      formatDuration(limit_).c_str(), during));
        return Error::fail(format("download %s: %s: %s", url_.c_str(), during, winHttpError(code).c_str()));
    }

    bool expired() const { return std::chrono::steady_clock::now() >= deadline_; }

    // Every wait of the next call ends by the deadline of the whole exchange.
    bool boundWaits(HINTERNET request) const {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        // WinHTTP takes a timeout of 0 as endless, so a spent budget becomes 1 ms: with -5 ms left
        // the result is 1. The upper bound keeps a very long limit within an int.
        int ms = static_cast<int>(std::clamp<int64_t>(left.count(), 1, INT32_MAX));
        return WinHttpSetTimeouts(request, ms, ms, ms, ms) != FALSE;
    }

    const std::string& url() const { return url_; }

private:
    std::string url_;
    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point deadline_;
};

// Returns the status as "404 Not Found", or the number alone when the server sent no reason, and
// puts the number in code. If the number cannot be read, code stays 0, which download() refuses as
// outside 200-299.
std::string statusLine(HINTERNET request, DWORD& code) {
    DWORD size = sizeof code;
    code = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &code, &size, WINHTTP_NO_HEADER_INDEX);
    std::wstring reason;
    DWORD bytes = 0;
    // Asked without a buffer, this call fails on purpose and leaves the needed size in bytes.
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_TEXT, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes,
                        WINHTTP_NO_HEADER_INDEX);
    if (bytes > 0) {
        // bytes counts bytes and not characters. After the second call it no longer includes the
        // terminator: 18 for "Not Found", giving 9 characters.
        std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1, L'\0');
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_TEXT, WINHTTP_HEADER_NAME_BY_INDEX, buf.data(), &bytes,
                                WINHTTP_NO_HEADER_INDEX))
            reason.assign(buf.data(), bytes / sizeof(wchar_t));
    }
    std::string line = std::to_string(code);
    if (!reason.empty()) line += " " + narrow(reason);
    return line;
}

}  // namespace

Error download(const std::string& url, const std::string& path, std::chrono::milliseconds limit, uint64_t maxBytes) {
    Exchange exchange(url, limit);
    std::wstring wideUrl = wstr(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks for a pointer into wideUrl instead of a copy, so
    // wideUrl must stay unchanged until the parts are taken out below.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) return exchange.failure("bad URL");
    // The parts are not null-terminated, since each runs on into the rest of the URL; the length
    // is what ends them.
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The extra part starts at the "?", so a query such as "?a=1" has to be put back behind the
    // path.
    if (parts.lpszExtraInfo != nullptr) object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    // Declared in this order so that they close in reverse: request, connection, session.
    InternetHandle session(openSession());
    if (!session) return exchange.failure("open session");
    InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return exchange.failure("connect");
    InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return exchange.failure("open request");
    // The timeouts are set again before each blocking call, because the time left shrinks with
    // each step.
    if (!exchange.boundWaits(request.get()) ||
        !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return exchange.failure("send request");
    if (!exchange.boundWaits(request.get()) || !WinHttpReceiveResponse(request.get(), nullptr))
        return exchange.failure("receive response");

    DWORD code = 0;
    std::string status = statusLine(request.get(), code);
    if (code < 200 || code > 299) return Error::fail("download returned HTTP " + status);

    WinHandle file(CreateFileW(wstr(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
    if (!file.valid()) return Error::fail(format("open %s: %s", path.c_str(), lastSystemError().c_str()));
    std::vector<char> buf(1 << 16);
    uint64_t total = 0;
    for (;;) {
        // Needed besides the timeouts: they never go below 1 ms, so a server that keeps sending
        // data could carry the loop past the deadline.
        if (exchange.expired()) return exchange.failure("read body", ERROR_WINHTTP_TIMEOUT);
        DWORD got = 0;
        if (!exchange.boundWaits(request.get()) ||
            !WinHttpReadData(request.get(), buf.data(), static_cast<DWORD>(buf.size()), &got))
            return exchange.failure("read body");
        if (got == 0) break;
        bool tooLong = total + got > maxBytes;
        // Cuts the last block so that the file ends one byte over the limit. With maxBytes 100,
        // total 90 and got 64, got becomes 11 and total 101.
        if (tooLong) got = static_cast<DWORD>(maxBytes + 1 - total);
        total += got;
        DWORD written = 0;
        if (!WriteFile(file.get(), buf.data(), got, &written, nullptr) || written != got)
            return Error::fail(format("write %s: %s", path.c_str(), lastSystemError().c_str()));
        // Still ends in success; the extra byte is the caller's sign that the body was too long.
        if (tooLong) break;
    }
    // Closed by hand because the destructor would drop the result, and with it a late write
    // failure.
    if (!file.close()) return Error::fail(format("close %s: %s", path.c_str(), lastSystemError().c_str()));
    return Error();
}

}  // namespace qav
