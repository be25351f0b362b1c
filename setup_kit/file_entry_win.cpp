#include "setup_kit/file_entry.h"

#include <windows.h>

#include "common/files.h"
#include "common/format.h"
#include "common/wstr.h"

namespace qav {

// MinGW's library reads a link's kind with stat, which goes through the
// link; the attributes of the entry itself are the system's own answer.
Result<EntryKind> entryKind(const std::string& path) {
    DWORD attributes = GetFileAttributesW(wstr(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return EntryKind::Missing;
        return Error::fail(format("examine %s: %s", path.c_str(), lastSystemError().c_str()));
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

// A link to a folder is itself a folder entry and goes as one; either call
// removes the link and leaves its target alone.
Error removeLink(const std::string& path) {
    std::wstring wide = wstr(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    bool removed = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                       ? RemoveDirectoryW(wide.c_str()) != FALSE
                       : DeleteFileW(wide.c_str()) != FALSE;
    if (!removed) return Error::fail(format("remove %s: %s", path.c_str(), lastSystemError().c_str()));
    return Error();
}

}  // namespace qav
