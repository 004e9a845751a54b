#!/usr/bin/env bash
# Whole-run comparison against `ugrep -z -l` with the same member filter and text, on the small and
# the large benchmark corpus and on a tree of tiny archives (10,000 archives of one member each,
# about half of them hits). Each is searched by the window's harness (glimber_bench: its second
# search, as the first pays for the window's start), by glimber-find as a whole process, and by
# ugrep, in turn, so that a noisy machine slows all alike. For each tree it checks that all three
# list the same archives and prints the medians and the ratios to ugrep; the last line is the
# worst ratio. Exits non-zero when any lists differ.
#   bench/compare_ugrep.sh BUILD_DIR [SMALL_CORPUS LARGE_CORPUS] [TEXT] [FILTER] [REPEAT] [TINY_TREE]
# Without folders, /tmp/corpus-small, /tmp/corpus-large and /tmp/corpus-tiny are used, made first
# with make_corpus.py when missing.
set -euo pipefail
source "$(dirname "$0")/benchlib.sh"
build=$(cd "${1:?build folder}" && pwd)
small=${2:-/tmp/corpus-small}
large=${3:-/tmp/corpus-large}
text=${4:-invoice}
filter=${5:-*.txt}
repeat=${6:-5}
tiny=${7:-/tmp/corpus-tiny}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One tree: prints its lines and adds its ratios to $work/ratios. Returns 1 when the lists differ.
compare() { # TREE
    local tree
    tree=$(cd "$1" && pwd)
    : >"$work/bench.times"
    : >"$work/find.times"
    : >"$work/ugrep.times"
    local start
    for _ in $(seq "$repeat"); do
        "$build/bench/glimber_bench" --folder "$tree" --mask '*.zip' --filter "$filter" --text "$text" --subdirs \
            --repeat 2 >"$work/bench.rows" 2>"$work/bench.err"
        grep '^run 2:' "$work/bench.err" | awk '{ print $3 }' >>"$work/bench.times"
        start=$(date +%s.%N)
        "$build/cli/glimber-find" -r -m '*.zip' -f "$filter" -- "$text" "$tree" >"$work/find.out" || true
        seconds_since "$start" >>"$work/find.times"
        start=$(date +%s.%N)
        (cd "$tree" && ugrep -z -l -i -F -r -g "$filter" -- "$text" . >"$work/ugrep.out" || true)
        seconds_since "$start" >>"$work/ugrep.times"
    done
    # The harness's rows are "[folder/]" followed by the archives of that folder.
    awk '/^\[/ { dir = substr($0, 2, length($0) - 2); next } { print dir $0 }' "$work/bench.rows" |
        sed "s|^$tree/||" | sort >"$work/bench.list"
    sed "s|^$tree/||" "$work/find.out" | sort >"$work/find.list"
    sed 's/{.*//; s|^\./||' "$work/ugrep.out" | grep '\.zip$' | sort -u >"$work/ugrep.list" || true

    local same=0 list
    for list in bench find; do
        if ! diff -u "$work/ugrep.list" "$work/$list.list"; then
            echo "$tree: the archive lists of ugrep and glimber ($list) differ" >&2
            same=1
        fi
    done
    [[ $same -eq 0 ]] && echo "$tree: same archives: $(wc -l <"$work/find.list")"
    local bench find ugrep
    bench=$(median <"$work/bench.times")
    find=$(median <"$work/find.times")
    ugrep=$(median <"$work/ugrep.times")
    local benchRatio findRatio
    benchRatio=$(echo "$bench / $ugrep" | bc -l)
    findRatio=$(echo "$find / $ugrep" | bc -l)
    printf '%s: ugrep median %.3f s; search median %.3f s, %.2f of ugrep; glimber-find median %.3f s, %.2f of ugrep\n' \
        "$tree" "$ugrep" "$bench" "$benchRatio" "$find" "$findRatio"
    printf '%s search\n%s glimber-find\n' "$benchRatio $tree" "$findRatio $tree" >>"$work/ratios"
    return $same
}

make_corpus "$small" --preset small
make_corpus "$large" --preset large
make_corpus "$tiny" --archives 10000 --members-min 1 --members-max 1 --txt-fraction 1 --needle-fraction 0.5 \
    --decoy-fraction 0 --size-median 2k --loose-files 0 --no-edge-cases
: >"$work/ratios"
status=0
for tree in "$small" "$large" "$tiny"; do
    compare "$tree" || status=1
done
[[ $status -eq 0 ]] || echo "the archive lists differ: see above" >&2
sort -g "$work/ratios" | tail -1 | awk '{ printf "worst glimber/ugrep: %.2f (%s, %s)\n", $1, $3, $2 }'
exit $status
