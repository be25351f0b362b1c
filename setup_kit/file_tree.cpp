#include "setup_kit/file_tree.h"

#include <algorithm>

#include "common/exe_dir.h"
#include "common/format.h"
#include "setup_kit/file_entry.h"

namespace fs = std::filesystem;

namespace qav {

namespace {

Error failure(const char* what, const std::string& path, const std::error_code& ec) {
    return Error::fail(format("%s %s: %s", what, path.c_str(), ec.message().c_str()));
}

// Returns whether to go on.
bool walkFrom(const WalkEntry& entry, const std::function<Walk(const WalkEntry&)>& visit) {
    if (visit(entry) == Walk::Stop) return false;
    if (!entry.IsFolder || entry.Err) return true;
    Result<std::vector<std::string>> names = listFolder(entry.Path);
    if (!names.ok()) {
        WalkEntry failed = entry;
        failed.Err = names.Err;
        return visit(failed) == Walk::Continue;
    }
    for (const std::string& name : names.Value) {
        WalkEntry child;
        child.Path = joinPath(entry.Path, name);
        child.Relative = entry.Relative.empty() ? name : joinPath(entry.Relative, name);
        child.Name = name;
        Result<EntryKind> kind = entryKind(child.Path);
        child.Err = kind.Err;
        child.IsFolder = kind.ok() && kind.Value == EntryKind::Folder;
        child.IsLink = kind.ok() && kind.Value == EntryKind::Link;
        if (!walkFrom(child, visit)) return false;
    }
    return true;
}

}  // namespace

Error makeFolders(const std::string& path) {
    std::error_code ec;
    fs::create_directories(fsPath(path), ec);
    if (ec) return failure("mkdir", path, ec);
    return Error();
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fsPath(path), ec);
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fsPath(path), ec);
}

Result<std::vector<std::string>> listFolder(const std::string& path) {
    std::error_code ec;
    fs::directory_iterator it(fsPath(path), ec);
    if (ec) return failure("open", path, ec);
    std::vector<std::string> names;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        names.push_back(utf8Path(it->path().filename()));
    }
    if (ec) return failure("read folder", path, ec);
    std::sort(names.begin(), names.end());
    return names;
}

void walkTree(const std::string& root, const std::function<Walk(const WalkEntry&)>& visit) {
    WalkEntry entry;
    entry.Path = root;
    std::error_code ec;
    fs::file_status status = fs::status(fsPath(root), ec);
    if (ec) entry.Err = failure("examine", root, ec);
    entry.IsFolder = !ec && fs::is_directory(status);
    walkFrom(entry, visit);
}

Error removeTree(const std::string& path) {
    Result<EntryKind> kind = entryKind(path);
    if (!kind.ok()) return kind.Err;
    if (kind.Value == EntryKind::Missing) return Error();
    if (kind.Value == EntryKind::Link) return removeLink(path);
    Error first;
    if (kind.Value == EntryKind::Folder) {
        Result<std::vector<std::string>> names = listFolder(path);
        if (!names.ok()) return names.Err;
        for (const std::string& name : names.Value) {
            Error e = removeTree(joinPath(path, name));
            if (!first) first = e;
        }
    }
    std::error_code ec;
    fs::remove(fsPath(path), ec);
    if (ec && !first) first = failure("remove", path, ec);
    return first;
}

void removeIfExists(const std::string& path) {
    std::error_code ignored;
    fs::remove(fsPath(path), ignored);
}

}  // namespace qav
