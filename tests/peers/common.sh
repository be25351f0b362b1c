# Shared by the peer scripts: arguments, a clean scratch folder, failing loudly.
set -euo pipefail
QAV_MODEM=$1
WORK=$2
SHARED=${3:-}
rm -rf "$WORK"
mkdir -p "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/../atest_lines.sh"
