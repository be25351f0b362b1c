#include "setup_kit/file_entry.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "common/format.h"

namespace qav {

Result<EntryKind> entryKind(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return EntryKind::Missing;
        return Error::fail(format("lstat %s: %s", path.c_str(), std::strerror(errno)));
    }
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    return S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
}

Error removeLink(const std::string& path) {
    if (unlink(path.c_str()) != 0) return Error::fail(format("remove %s: %s", path.c_str(), std::strerror(errno)));
    return Error();
}

}  // namespace qav
