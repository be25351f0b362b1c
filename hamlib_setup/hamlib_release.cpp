/*
 * Fills the release record from two string macros at compile time.
 */
#include "hamlib_setup/hamlib_release.h"

namespace qav {

const HamlibRelease kHamlibRelease = {QAV_HAMLIB_URL, QAV_HAMLIB_SHA256};

}  // namespace qav
