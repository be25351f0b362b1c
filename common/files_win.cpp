/*
 * Carries out whole-file operations through Win32, converting each UTF-8 path with wstr before the
 * call and turning a failure into an Error with the path and the system's text. FileHandle owns
 * each opened handle, and writeAll is the loop the three writing functions share. The permission
 * argument is unnamed in both writers and has no effect here. lastSystemError reads the thread's
 * last error, so it must run before another call replaces it.
 */
#include "common/files.h"

#include <windows.h>

#include "common/format.h"
#include "common/system_error_win.h"
#include "common/wstr.h"

namespace qav {

namespace {

// The empty state is INVALID_HANDLE_VALUE, not null, because that is what CreateFileW returns on
// failure. Copying is deleted since two owners would close the same handle twice.
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    // Reports whether closing worked, and true when nothing is open. The handle is forgotten
    // either way, so the destructor does not close it again.
    bool close() {
        bool ok = true;
        if (h_ != INVALID_HANDLE_VALUE) ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

bool writeAll(HANDLE h, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // WriteFile counts in a 32-bit DWORD, so large data goes out in pieces of at most 1 GiB:
        // 2.5 GiB is offered as 1, 1 and 0.5.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, data.data() + done, chunk, &written, nullptr)) return false;
        // A call that succeeds without taking a byte would otherwise keep the loop going for ever.
        if (written == 0) return false;
        done += written;
    }
    return true;
}

}  // namespace

std::string lastSystemError() { return systemErrorText(GetLastError()); }

Result<std::string> readFile(const std::string& path) {
    // The three sharing flags let other programs write, rename or delete the file while it is
    // being read.
    FileHandle h(CreateFileW(wstr(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return Error::fail(format("open %s: %s", path.c_str(), lastSystemError().c_str()));
    std::string content;
    // Sized once for the whole file: growing a large file's string step by
    // step would copy it over and over.
    LARGE_INTEGER size{};
    // Only a hint for the allocation: the loop below still reads until ReadFile succeeds with zero
    // bytes.
    if (GetFileSizeEx(h.get(), &size) && size.QuadPart > 0) content.reserve(static_cast<size_t>(size.QuadPart));
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr))
            return Error::fail(format("read %s: %s", path.c_str(), lastSystemError().c_str()));
        if (n == 0) break;
        content.append(buf, n);
    }
    return content;
}

Error writeFileAtomic(const std::string& path, const std::string& data, unsigned) {
    std::wstring target = wstr(path);
    std::wstring temp = target + L".tmp";
    auto failure = [&](const char* what) {
        // Read first because the next call may replace the last error.
        std::string reason = lastSystemError();
        DeleteFileW(temp.c_str());
        return Error::fail(format("%s %s: %s", what, path.c_str(), reason.c_str()));
    };
    FileHandle h(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return Error::fail(format("open %s: %s", path.c_str(), lastSystemError().c_str()));
    if (!writeAll(h.get(), data)) return failure("write");
    if (!FlushFileBuffers(h.get())) return failure("write");
    // Closed before the move: the handle was opened with no sharing, so the file could not be
    // renamed while it is open.
    if (!h.close()) return failure("write");
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move has reached the disk.
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failure("replace");
    return Error();
}

Error writeFile(const std::string& path, const std::string& data, unsigned) {
    // CREATE_ALWAYS empties an existing file, and a share mode of 0 makes other opens fail until
    // this handle is closed.
    FileHandle h(CreateFileW(wstr(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return Error::fail(format("open %s: %s", path.c_str(), lastSystemError().c_str()));
    if (!writeAll(h.get(), data) || !h.close())
        return Error::fail(format("write %s: %s", path.c_str(), lastSystemError().c_str()));
    return Error();
}

Error appendToFile(const std::string& path, const std::string& data) {
    // FILE_APPEND_DATA without the general write right makes writes land at the end of the file.
    // OPEN_ALWAYS creates a missing file and keeps the content of an existing one.
    FileHandle h(CreateFileW(wstr(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return Error::fail(format("open %s: %s", path.c_str(), lastSystemError().c_str()));
    if (!writeAll(h.get(), data))
        return Error::fail(format("write %s: %s", path.c_str(), lastSystemError().c_str()));
    return Error();
}

int64_t fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExW(wstr(path).c_str(), GetFileExInfoStandard, &info)) return -1;
    // The size comes as two 32-bit halves: high 1 and low 5 give 4294967301. The high half is
    // widened before the shift, which would otherwise lose it.
    return (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

Error renameReplacing(const std::string& from, const std::string& to) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
    if (!MoveFileExW(wstr(from).c_str(), wstr(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return Error::fail(format("rename %s: %s", from.c_str(), lastSystemError().c_str()));
    return Error();
}

}  // namespace qav
