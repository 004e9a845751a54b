#!/usr/bin/env bash
# Whole-run comparison on one corpus: glimber_bench against `ugrep -z -l` with the same member
# filter and text. Checks that both list the same archives, then prints both medians and the ratio.
#   bench/compare_ugrep.sh BUILD_DIR CORPUS_DIR [TEXT] [FILTER] [REPEAT]
set -euo pipefail
build=${1:?build folder}
corpus=$(cd "${2:?corpus folder}" && pwd)
text=${3:-invoice}
filter=${4:-*.txt}
repeat=${5:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/glimber_bench" --folder "$corpus" --mask '*.zip' --filter "$filter" --text "$text" --subdirs \
    --repeat "$repeat" >"$work/glimber.rows" 2>"$work/glimber.err"
# Rows are "[folder/]" followed by the archives of that folder.
awk '/^\[/ { dir = substr($0, 2, length($0) - 2); next } { print dir $0 }' "$work/glimber.rows" |
    sed "s|^$corpus/||" | sort >"$work/glimber.list"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for _ in $(seq "$repeat"); do
    start=$(date +%s.%N)
    (cd "$corpus" && ugrep -z -l -i -F -r -g "$filter" -- "$text" . >"$work/ugrep.out" || true)
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
done >"$work/ugrep.times"
sed 's/{.*//; s|^\./||' "$work/ugrep.out" | grep '\.zip$' | sort -u >"$work/ugrep.list"

if diff -u "$work/ugrep.list" "$work/glimber.list"; then
    echo "same archives: $(wc -l <"$work/glimber.list")"
else
    echo "the archive lists differ" >&2
fi
glimber=$(grep '^run ' "$work/glimber.err" | awk '{ print $3 }' | median)
ugrep=$(median <"$work/ugrep.times")
echo "glimber median: $glimber s"
echo "ugrep median:   $ugrep s"
echo "glimber/ugrep:  $(echo "$glimber / $ugrep" | bc -l | cut -c1-5)"
