#!/usr/bin/env bash
# The folder walk against `find FOLDER -iname MASK`: glimber-find as a whole process and the
# window's harness (glimber_bench: its second search, as the first pays for the window's start)
# search FOLDER with the empty text, which lists every archive the mask selects that has a member,
# and find runs in turn, so that a noisy machine slows all alike. Checks that glimber lists the
# plain files (and links to them) that find selects outside hidden folders, and prints the medians
# and the ratios to find; the last line is the worse ratio. Exits non-zero when the lists differ.
# Every file the mask selects must be an archive with a member, and the walk is what is timed only
# when they are few and small: with the default /usr, pick a mask that fits none or a handful.
#   bench/compare_walk.sh BUILD_DIR [FOLDER] [MASK] [REPEAT]
set -euo pipefail
source "$(dirname "$0")/benchlib.sh"
build=$(cd "${1:?build folder}" && pwd)
folder=$(cd "${2:-/usr}" && pwd)
mask=${3:-*.zip}
repeat=${4:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# find's tests for the mask's pieces, which ";" separates; an empty piece selects nothing.
pieces=()
IFS=';' read -r -a parts <<<"$mask"
for part in "${parts[@]}"; do
    [[ -z $part ]] && continue
    [[ ${#pieces[@]} -gt 0 ]] && pieces+=(-o)
    pieces+=(-iname "$part")
done
[[ ${#pieces[@]} -eq 0 ]] && pieces=(-false)

: >"$work/cli.times"
: >"$work/bench.times"
: >"$work/find.times"
for _ in $(seq "$repeat"); do
    start=$(date +%s.%N)
    "$build/cli/glimber-find" -r -m "$mask" -- '' "$folder" >"$work/cli.out" 2>/dev/null || true
    seconds_since "$start" >>"$work/cli.times"
    "$build/bench/glimber_bench" --folder "$folder" --mask "$mask" --text '' --subdirs --repeat 2 \
        >"$work/bench.rows" 2>"$work/bench.err"
    grep '^run 2:' "$work/bench.err" | awk '{ print $3 }' >>"$work/bench.times"
    start=$(date +%s.%N)
    find "$folder" "${pieces[@]}" >/dev/null 2>&1 || true
    seconds_since "$start" >>"$work/find.times"
done

# What the walk must select: files that fit the mask, or links to such files, none hidden and none
# below a hidden folder. A name that fits two pieces is searched twice; the lists compare names.
find "$folder" -mindepth 1 -name '.*' -prune -o \( "${pieces[@]}" \) -xtype f -print 2>/dev/null | sort -u \
    >"$work/find.list"
sort -u "$work/cli.out" >"$work/cli.list"
# The harness's rows are "[folder/]" followed by the archives of that folder.
awk '/^\[/ { dir = substr($0, 2, length($0) - 2); next } { print dir $0 }' "$work/bench.rows" | sort -u \
    >"$work/bench.list"
status=0
for list in cli bench; do
    if ! diff -u "$work/find.list" "$work/$list.list"; then
        echo "$folder: the archive lists of find and glimber ($list) differ" >&2
        status=1
    fi
done
[[ $status -eq 0 ]] && echo "$folder: same archives: $(wc -l <"$work/cli.list")"

find=$(median <"$work/find.times")
cli=$(median <"$work/cli.times")
bench=$(median <"$work/bench.times")
cliRatio=$(echo "$cli / $find" | bc -l)
benchRatio=$(echo "$bench / $find" | bc -l)
printf '%s, mask %s: find median %.3f s; glimber-find median %.3f s, %.2f of find; search median %.3f s, %.2f of find\n' \
    "$folder" "$mask" "$find" "$cli" "$cliRatio" "$bench" "$benchRatio"
printf '%s glimber-find\n%s search\n' "$cliRatio" "$benchRatio" | sort -g | tail -1 |
    awk '{ printf "worst glimber/find: %.2f (%s)\n", $1, $2 }'
exit $status
