#pragma once
// Finding a Hamlib runtime and copying it: the folders an installed Tandrel
// may hold one in, the folder of the first rigctld.exe below a folder, and
// the copy of a whole tree into a target.

#include <functional>
#include <optional>
#include <string>

#include "common/error.h"

namespace qav {

// The value of an environment variable, "" when it is not set.
using EnvLookup = std::function<std::string(const std::string& name)>;

// The first of Tandrel's Hamlib folders (under LOCALAPPDATA\Programs,
// LOCALAPPDATA, ProgramFiles, ProgramFiles(x86), each only where its
// variable is set) that holds a regular file named rigctld.exe.
std::optional<std::string> findExistingHamlib(const EnvLookup& env);

// The folder of the first regular file named rigctld.exe, in any letter
// case, in a walk below root in byte order; entries that cannot be
// examined are passed over.
std::optional<std::string> findRigctldDir(const std::string& root);

// Copies the bytes of source to destination, creating its parent folders
// and truncating a file already there; times and attributes stay behind.
Error copyFile(const std::string& source, const std::string& destination);

// Copies source's whole tree into target, source's content landing
// directly in target. Below source, a link to a file is copied as the
// file's content and a link to a folder is left out. The first failure
// stops the copy and is returned; what was copied stays.
Error copyDir(const std::string& source, const std::string& target);

}  // namespace qav
