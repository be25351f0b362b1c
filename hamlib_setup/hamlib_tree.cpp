#include "hamlib_setup/hamlib_tree.h"

#include "common/ascii_case.h"
#include "common/exe_dir.h"
#include "common/files.h"
#include "setup_kit/file_tree.h"

namespace qav {

std::optional<std::string> findExistingHamlib(const EnvLookup& env) {
    const struct {
        const char* Variable;
        const char* Below;
    } candidates[] = {
        {"LOCALAPPDATA", "Programs"},
        {"LOCALAPPDATA", nullptr},
        {"ProgramFiles", nullptr},
        {"ProgramFiles(x86)", nullptr},
    };
    for (const auto& c : candidates) {
        std::string base = env(c.Variable);
        if (base.empty()) continue;
        if (c.Below != nullptr) base = joinPath(base, c.Below);
        std::string folder = joinPath(joinPath(base, "Tandrel"), "Hamlib");
        if (isRegularFile(joinPath(folder, "rigctld.exe"))) return folder;
    }
    return std::nullopt;
}

std::optional<std::string> findRigctldDir(const std::string& root) {
    std::optional<std::string> found;
    walkTree(root, [&](const WalkEntry& e) {
        if (e.Err || e.IsFolder || !equalIgnoringAsciiCase(e.Name, "rigctld.exe") || !isRegularFile(e.Path))
            return Walk::Continue;
        found = utf8Path(fsPath(e.Path).parent_path());
        return Walk::Stop;
    });
    return found;
}

Error copyFile(const std::string& source, const std::string& destination) {
    Result<std::string> content = readFile(source);
    if (!content.ok()) return content.Err;
    if (Error e = makeFolders(utf8Path(fsPath(destination).parent_path()))) return e;
    return writeFile(destination, content.Value);
}

Error copyDir(const std::string& source, const std::string& target) {
    Error failure;
    walkTree(source, [&](const WalkEntry& e) {
        if (e.Err) {
            failure = e.Err;
            return Walk::Stop;
        }
        // A link to a folder is passed over: following it could loop back
        // into the tree or copy a folder far outside the runtime. A link to
        // a file is copied as that file's bytes, which is what rigctld.exe
        // needs beside it, and a file cannot loop.
        if (e.IsLink && isFolder(e.Path)) return Walk::Continue;
        std::string destination = e.Relative.empty() ? target : joinPath(target, e.Relative);
        failure = e.IsFolder ? makeFolders(destination) : copyFile(e.Path, destination);
        return failure ? Walk::Stop : Walk::Continue;
    });
    return failure;
}

}  // namespace qav
