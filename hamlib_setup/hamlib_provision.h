#pragma once
// The provisioning tool's whole run: a Hamlib runtime holding rigctld.exe
// placed in the target folder, taken from the target itself, from an
// installed Tandrel, or downloaded, verified and unpacked, with the
// outcome told by the exit code and, unless silent, a message box.

#include <string>

#include "common/error.h"
#include "hamlib_setup/hamlib_release.h"
#include "hamlib_setup/hamlib_setup_args.h"
#include "hamlib_setup/hamlib_tree.h"

namespace qav {

constexpr const char* kHamlibSetupCaption = "QAV Hamlib Setup";

// What the run needs from the system; the tool's own binds Windows, the
// tests bind fakes.
class HamlibSetupPlatform {
public:
    virtual ~HamlibSetupPlatform() = default;
    virtual void showBox(const std::string& caption, const std::string& text, unsigned style) = 0;
    virtual std::string env(const std::string& name) = 0;
    // Where the temporary work folder is made, or why there is no such
    // place.
    virtual Result<std::string> tempDir() = 0;
    // Fetches url into the file at path.
    virtual Error download(const std::string& url, const std::string& path) = 0;
    // Ends every running rigctld process and waits for that.
    virtual void endRigctld() = 0;
};

// The archive is read whole to be hashed and unpacked from the same bytes;
// a file larger than this cannot be the release and fails the check, as
// one with the wrong digest does, however much larger it is.
constexpr uint64_t kMaxHamlibArchiveSize = 256ull << 20;

// Returns the exit code: 0, or 2 to 9 as the failure.
int runHamlibSetup(const HamlibSetupArgs& args, const HamlibRelease& release, HamlibSetupPlatform& platform);

}  // namespace qav
