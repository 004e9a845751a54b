#!/usr/bin/env bash
# Runs accessibility_test.py on a display and a D-Bus session of its own, which start the AT-SPI bus
# when it is first asked for. A server number from a random start keeps runs side by side apart.
set -euo pipefail
here="$(dirname "$0")"
exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24" \
    dbus-run-session -- /usr/bin/python3 "$here/accessibility_test.py" "$@"
