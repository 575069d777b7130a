#!/bin/sh
# Makes the private wine prefix that the assocnotify wine tests run in, once
# per build tree; later runs find it ready and return at once.
# Environment: ASSOCNOTIFY_WINE (the wine loader), WINEPREFIX, WINEDEBUG,
# WINEDLLOVERRIDES (so that wineboot asks nothing), CI.
# Exit status: 0 ready, 1 failed, 77 wine missing outside CI (ctest: skipped).
set -u

missing() {
    echo "assocnotify wine tests: $1" >&2
    [ "${CI:-}" = true ] && exit 1
    exit 77
}

wine=${ASSOCNOTIFY_WINE:-}
if [ -z "$wine" ] || [ ! -x "$wine" ]; then
    missing "no wine loader (looked for wine on PATH and /usr/lib/wine/wine64)"
fi
[ -n "${WINEPREFIX:-}" ] || { echo "WINEPREFIX is not set" >&2; exit 1; }

ready="$WINEPREFIX/.assocnotify-ready"
[ -f "$ready" ] && exit 0

# wineserver sits beside the loader (/usr/lib/wine or /usr/bin).
server="$(dirname "$wine")/wineserver"
[ -x "$server" ] || server=$(command -v wineserver) ||
    { echo "no wineserver beside $wine or on PATH" >&2; exit 1; }

mkdir -p "$WINEPREFIX" || exit 1
"$wine" wineboot --init || { echo "wineboot --init failed" >&2; exit 1; }
# wineboot returns before the server has written the registry out.
"$server" -w || exit 1
[ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot left no registry in $WINEPREFIX" >&2; exit 1; }
touch "$ready"
