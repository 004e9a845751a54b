#!/usr/bin/env bash
# The matches window on an archive of 100,000 matching lines (100 members of 1,000 matching lines
# among 3,000), made here with Python's zipfile: how soon its first rows show and its peak memory.
#   bench/matches_window.sh BUILD_DIR [LINES_PER_MEMBER] [MEMBERS]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
per_member=${2:-1000}
members=${3:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/many.zip" "$per_member" "$members" <<'PY'
import sys, zipfile
path, per_member, members = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
    for m in range(members):
        lines = []
        for i in range(per_member):
            lines.append(f"{m:04d}-{i:05d} order shipped to warehouse {i % 17}")
            lines.append(f"{m:04d}-{i:05d} invoice 2024-{i % 12 + 1:02d} total {i * 7 % 1000}.{i % 100:02d} EUR")
            lines.append(f"{m:04d}-{i:05d} paid by transfer")
        archive.writestr(f"ledger/{m:04d}.txt", "\n".join(lines) + "\n")
PY
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/matches_bench" "$work/many.zip" invoice
