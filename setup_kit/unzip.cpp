/*
 * Walks the entries of a ZIP archive and writes them below a folder, with the path of each built
 * only from the steps archivePathSteps accepted.
 */
#include "setup_kit/unzip.h"

#include "common/exe_dir.h"
#include "common/files.h"
#include "setup_kit/archive_path.h"
#include "setup_kit/file_tree.h"
#include "setup_kit/zip_archive.h"

namespace qav {

Error unzipTo(std::string_view archive, const std::string& folder, const std::string& unsafeWhat) {
    Result<ZipArchive> zip = ZipArchive::open(archive);
    if (!zip.ok()) return zip.Err;
    for (const ZipEntry& entry : zip.Value.entries()) {
        std::optional<std::vector<std::string>> steps = archivePathSteps(entry.Name);
        // No steps at all means the target folder itself, which a folder entry may name but a file
        // cannot.
        if (!steps || (steps->empty() && !entry.IsFolder)) return Error::fail(unsafeWhat + ": " + entry.Name);
        std::string path = folder;
        for (const std::string& step : *steps) path = joinPath(path, step);
        if (entry.IsFolder) {
            if (Error e = makeFolders(path)) return e;
            continue;
        }
        // The content is read and checked in full before the file is opened, so a damaged entry
        // does not truncate an existing file.
        Result<std::string> content = zip.Value.read(entry);
        if (!content.ok()) return content.Err;
        // An archive may hold a file without an entry for its folder, or list that folder later.
        if (Error e = makeFolders(utf8Path(fsPath(path).parent_path()))) return e;
        if (Error e = writeFile(path, content.Value)) return e;
    }
    return Error();
}

}  // namespace qav
