/*
 * Reads, writes, appends and renames whole files with POSIX calls, turning a failure into an Error
 * that carries the path and the errno text. FileDescriptor owns each opened descriptor, so early
 * returns close it too, and writeAll is the loop the three writing functions share.
 * lastSystemError reads errno, so it has to run before another system call can change it.
 */
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/format.h"

namespace qav {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Public so that a writer can see the result: a delayed write error may surface only here, and
    // the destructor drops it. Setting fd_ to -1 keeps the destructor from closing the descriptor
    // again; a second call returns 0.
    int close() {
        int rc = 0;
        if (fd_ >= 0) rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// write may take fewer bytes than asked, so done advances by what was accepted and the rest is
// offered again. Empty data makes no call and succeeds.
bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            // A signal came before any byte was written, so the same range is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string lastSystemError() { return std::strerror(errno); }

Result<std::string> readFile(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return Error::fail(format("open %s: %s", path.c_str(), lastSystemError().c_str()));
    std::string content;
    // Sized once for the whole file: growing a large file's string step by
    // step would copy it over and over.
    struct stat info {};
    // The size is only a hint: the loop below reads to the end of the file even when fstat fails
    // or reports 0.
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) content.reserve(static_cast<size_t>(info.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::fail(format("read %s: %s", path.c_str(), lastSystemError().c_str()));
        }
        if (n == 0) break;
        content.append(buf, static_cast<size_t>(n));
    }
    return content;
}

Error writeFileAtomic(const std::string& path, const std::string& data, unsigned permissions) {
    std::string temp = path + ".tmp";
    auto failure = [&](const char* what) {
        // Taken first because unlink may overwrite errno.
        std::string reason = lastSystemError();
        ::unlink(temp.c_str());
        return Error::fail(format("%s %s: %s", what, path.c_str(), reason.c_str()));
    };
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(permissions)));
    if (!fd.valid()) return Error::fail(format("open %s: %s", path.c_str(), lastSystemError().c_str()));
    if (!writeAll(fd.get(), data)) return failure("write");
    // The data must be on disk before the rename, or a crash could leave path naming an incomplete
    // file. The temporary file is in the same folder, hence normally on the same file system,
    // where rename replaces path in a single step.
    if (::fsync(fd.get()) != 0) return failure("write");
    if (fd.close() != 0) return failure("write");
    if (::rename(temp.c_str(), path.c_str()) != 0) return failure("replace");
    return Error();
}

Error writeFile(const std::string& path, const std::string& data, unsigned permissions) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(permissions)));
    if (!fd.valid()) return Error::fail(format("open %s: %s", path.c_str(), lastSystemError().c_str()));
    // A failed write skips the close, so errno still holds the write's reason when the message is
    // built; the destructor closes the descriptor afterwards.
    if (!writeAll(fd.get(), data) || fd.close() != 0)
        return Error::fail(format("write %s: %s", path.c_str(), lastSystemError().c_str()));
    return Error();
}

Error appendToFile(const std::string& path, const std::string& data) {
    // O_APPEND makes the kernel place each write at the current end, whatever was added since the
    // open.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd.valid()) return Error::fail(format("open %s: %s", path.c_str(), lastSystemError().c_str()));
    if (!writeAll(fd.get(), data))
        return Error::fail(format("write %s: %s", path.c_str(), lastSystemError().c_str()));
    return Error();
}

int64_t fileSize(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

Error renameReplacing(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Error::fail(format("rename %s: %s", from.c_str(), lastSystemError().c_str()));
    return Error();
}

}  // namespace qav
