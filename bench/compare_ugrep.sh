#!/usr/bin/env bash
# Whole-run comparison: glimber_bench against `ugrep -z -l` with the same member filter and text, on
# the small and the large benchmark corpus. The two tools run alternately so that a noisy machine
# slows both alike. For each corpus it checks that both list the same archives and prints both
# medians and their ratio; the last line is the worse of the two ratios. Exits non-zero when the
# archive lists differ.
#   bench/compare_ugrep.sh BUILD_DIR [SMALL_CORPUS LARGE_CORPUS] [TEXT] [FILTER] [REPEAT]
# Without corpus folders, /tmp/corpus-small and /tmp/corpus-large are used, made first with
# make_corpus.py when missing.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
small=${2:-/tmp/corpus-small}
large=${3:-/tmp/corpus-large}
text=${4:-invoice}
filter=${5:-*.txt}
repeat=${6:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_corpus() { # FOLDER SIZE
    [[ -d $1 ]] && return
    local script
    for script in "$here/make_corpus.py" "$here/../../shared/bench/make_corpus.py" /work/shared/bench/make_corpus.py; do
        if [[ -f $script ]]; then
            python3 "$script" --preset "$2" "$1" >/dev/null
            return
        fi
    done
    echo "no corpus at $1 and no make_corpus.py to make one" >&2
    exit 2
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One corpus: prints its lines and leaves the ratio in $work/ratio. Returns 1 when the lists differ.
compare() { # CORPUS
    local corpus
    corpus=$(cd "$1" && pwd)
    : >"$work/glimber.times"
    : >"$work/ugrep.times"
    for _ in $(seq "$repeat"); do
        "$build/bench/glimber_bench" --folder "$corpus" --mask '*.zip' --filter "$filter" --text "$text" --subdirs \
            --repeat 2 >"$work/glimber.rows" 2>"$work/glimber.err"
        # The second search of the process: the first one pays for the window's start.
        grep '^run 2:' "$work/glimber.err" | awk '{ print $3 }' >>"$work/glimber.times"
        local start end
        start=$(date +%s.%N)
        (cd "$corpus" && ugrep -z -l -i -F -r -g "$filter" -- "$text" . >"$work/ugrep.out" || true)
        end=$(date +%s.%N)
        echo "$end - $start" | bc -l >>"$work/ugrep.times"
    done
    # Rows are "[folder/]" followed by the archives of that folder.
    awk '/^\[/ { dir = substr($0, 2, length($0) - 2); next } { print dir $0 }' "$work/glimber.rows" |
        sed "s|^$corpus/||" | sort >"$work/glimber.list"
    sed 's/{.*//; s|^\./||' "$work/ugrep.out" | grep '\.zip$' | sort -u >"$work/ugrep.list" || true

    local same=0
    if diff -u "$work/ugrep.list" "$work/glimber.list"; then
        echo "$corpus: same archives: $(wc -l <"$work/glimber.list")"
    else
        echo "$corpus: the archive lists differ" >&2
        same=1
    fi
    local glimber ugrep
    glimber=$(median <"$work/glimber.times")
    ugrep=$(median <"$work/ugrep.times")
    local ratio
    ratio=$(echo "$glimber / $ugrep" | bc -l)
    printf '%s: glimber median %.3f s, ugrep median %.3f s, glimber/ugrep %.2f\n' "$corpus" "$glimber" "$ugrep" "$ratio"
    echo "$ratio" >"$work/ratio"
    return $same
}

make_corpus "$small" small
make_corpus "$large" large
status=0
compare "$small" || status=1
small_ratio=$(cat "$work/ratio")
compare "$large" || status=1
large_ratio=$(cat "$work/ratio")
worst=$(printf '%s\n%s\n' "$small_ratio" "$large_ratio" | sort -g | tail -1)
[[ $status -eq 0 ]] || echo "the archive lists differ: see above" >&2
printf 'worst glimber/ugrep: %.2f\n' "$worst"
exit $status
