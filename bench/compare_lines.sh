#!/usr/bin/env bash
# Every matching line: `glimber-find -n` against `ugrep -z -n` with the same member filter and text,
# on the small benchmark corpus and on a tree of tiny archives (10,000 archives of one member each,
# about half of them hits). Each tool's output goes to a file; they run in turn, so that a noisy
# machine slows both alike. For each tree it checks that both list the same lines (archive, member,
# line number) and prints the medians and their ratio. Exits non-zero when the lines differ.
#   bench/compare_lines.sh BUILD_DIR [SMALL_CORPUS] [TINY_TREE] [TEXT] [FILTER] [REPEAT]
# Without folders, /tmp/corpus-small and /tmp/corpus-tiny are used, made first with
# make_corpus.py when missing.
set -euo pipefail
source "$(dirname "$0")/benchlib.sh"
build=$(cd "${1:?build folder}" && pwd)
small=${2:-/tmp/corpus-small}
tiny=${3:-/tmp/corpus-tiny}
text=${4:-invoice}
filter=${5:-*.txt}
repeat=${6:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The lines each tool wrote as "ARCHIVE<TAB>MEMBER<TAB>LINE", relative to the tree, sorted; ugrep's
# lines of plain files beside the archives are left out. A member that ugrep takes for binary it
# tells without its lines ("Binary file A{M} matches"): glimber-find's lines of it are left out too,
# and counted.
keys() { # TREE GLIMBER_OUT UGREP_OUT
    python3 - "$@" <<'EOF'
import re, sys
tree, glimber, ugrep = sys.argv[1], sys.argv[2], sys.argv[3]
def read(path, pattern):
    with open(path, encoding="utf-8", errors="surrogateescape") as lines:
        return {match.groups() for match in (re.match(pattern, line) for line in lines) if match}
found = read(glimber, re.escape(tree) + r"/(.*?) \u203a (.*?):(\d+):")
peer = read(ugrep, r"(?:\./)?(.*?\.zip)\{(.*?)\}:(\d+):")
binary = read(ugrep, r"Binary file (?:\./)?(.*?\.zip)\{(.*?)\}\s+matches")
unchecked = {key for key in found if key[:2] in binary}
for name, keys in (("glimber", found - unchecked), ("ugrep", peer)):
    with open(f"{glimber}.{name}.keys", "w", encoding="utf-8", errors="surrogateescape") as out:
        out.writelines("\t".join(key) + "\n" for key in sorted(keys))
with open(f"{glimber}.binary", "w") as out:
    out.write(f"{len(binary)} members ugrep takes for binary, {len(unchecked)} lines of them unchecked\n")
EOF
}

status=0
compare() { # TREE
    local tree
    tree=$(cd "$1" && pwd)
    : >"$work/find.times"
    : >"$work/ugrep.times"
    local start
    for _ in $(seq "$repeat"); do
        start=$(date +%s.%N)
        "$build/cli/glimber-find" -r -n -m '*.zip' -f "$filter" -- "$text" "$tree" >"$work/find.out" || true
        seconds_since "$start" >>"$work/find.times"
        start=$(date +%s.%N)
        (cd "$tree" && ugrep -z -n -i -F -r -g "$filter" -- "$text" . >"$work/ugrep.out" || true)
        seconds_since "$start" >>"$work/ugrep.times"
    done
    keys "$tree" "$work/find.out" "$work/ugrep.out"
    if diff -u "$work/find.out.ugrep.keys" "$work/find.out.glimber.keys" >"$work/diff"; then
        echo "$tree: same lines: $(wc -l <"$work/find.out.glimber.keys"); $(cat "$work/find.out.binary")"
    else
        head -20 "$work/diff" >&2
        echo "$tree: the lines of ugrep and glimber-find differ" >&2
        status=1
    fi
    local find ugrep
    find=$(median <"$work/find.times")
    ugrep=$(median <"$work/ugrep.times")
    printf '%s: ugrep -z -n median %.3f s; glimber-find -n median %.3f s, %.2f of ugrep\n' "$tree" "$ugrep" "$find" \
        "$(echo "$find / $ugrep" | bc -l)"
}

make_corpus "$small" --preset small
make_corpus "$tiny" --archives 10000 --members-min 1 --members-max 1 --txt-fraction 1 --needle-fraction 0.5 \
    --decoy-fraction 0 --size-median 2k --loose-files 0 --no-edge-cases
for tree in "$small" "$tiny"; do
    compare "$tree"
done
exit $status
