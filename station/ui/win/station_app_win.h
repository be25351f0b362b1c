#pragma once

namespace qav {

// The station program from start-up to the end of its message loop; the
// process exit code.
int stationMain();

}  // namespace qav
