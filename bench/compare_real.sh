#!/usr/bin/env bash
# Whole-run comparisons against `ugrep -z -l` on what people's folders hold, each measured side by
# side (the two run in turn, so that a noisy machine slows both alike), each printing its medians,
# glimber-find's peak memory and the ratio, and checking that both list the same archives. Peers
# write their lists to a file: a grep-like tool stops at its first match on /dev/null.
#
#   bench/compare_real.sh BUILD_DIR [GOAL...]
#
# GOAL is one of (all when none is named):
#   photos   stored zips of incompressible "photos", every member searched, for an ASCII, a Latin
#            and a Greek text, on every core and on 2 (taskset)
#   targz    the large corpus as 2,000 .tar.gz, on every core and on 2
#   7z       the small corpus as .7z: glimber-find on every core against itself on one
#   tiny     10,000 one-member zips, 5,000 of them hits, glimber-find and the window's harness
#   corpora  the small and large corpora, glimber-find and the window's harness, every core and 2
#   cold     the large corpus with the page cache dropped before every run (root only), on 2 cores
# Trees are made below /tmp when missing (make_corpus.py, repack_targz.py, make_real_trees.py).
# REPEAT (default 5) sets the runs per figure. Exits non-zero when any two lists differ.
set -euo pipefail
source "$(dirname "$0")/benchlib.sh"
build=$(cd "${1:?build folder}" && pwd)
shift
goals=("$@")
[[ ${#goals[@]} -eq 0 ]] && goals=(photos targz 7z tiny corpora cold)
repeat=${REPEAT:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

most() { sort -n | tail -1; }

tree_of() { # GOAL: makes the goal's tree when missing and prints its folder
    case $1 in
    photos) [[ -d /tmp/tree-photos ]] || python3 "$here/make_real_trees.py" photos /tmp/tree-photos >&2
        echo /tmp/tree-photos ;;
    targz) make_corpus /tmp/corpus-large --preset large
        [[ -d /tmp/corpus-large-targz ]] || python3 "$here/repack_targz.py" /tmp/corpus-large /tmp/corpus-large-targz >&2
        echo /tmp/corpus-large-targz ;;
    7z) make_corpus /tmp/corpus-small --preset small
        [[ -d /tmp/corpus-small-7z ]] || python3 "$here/make_real_trees.py" 7z /tmp/corpus-small /tmp/corpus-small-7z >&2
        echo /tmp/corpus-small-7z ;;
    tiny) make_corpus /tmp/corpus-tiny --archives 10000 --members-min 1 --members-max 1 --txt-fraction 1 \
        --needle-fraction 0.5 --decoy-fraction 0 --size-median 2k --loose-files 0 --no-edge-cases
        echo /tmp/corpus-tiny ;;
    small) make_corpus /tmp/corpus-small --preset small
        echo /tmp/corpus-small ;;
    large) make_corpus /tmp/corpus-large --preset large
        echo /tmp/corpus-large ;;
    esac
}

# Runs COMMAND... in TREE with its list in OUT, and adds "wall peak-KiB" to TIMES; with COLD set, the
# page cache is dropped first.
timed() { # TREE OUT TIMES COMMAND...
    local tree=$1 out=$2 times=$3
    shift 3
    if [[ -n ${COLD:-} ]]; then
        sync
        echo 3 >/proc/sys/vm/drop_caches
    fi
    (cd "$tree" && /usr/bin/time -f '%e %M' -o "$work/usage" "$@" >"$out" 2>/dev/null || true)
    cat "$work/usage" >>"$times"
}

# The archives a list names, relative to TREE and sorted: glimber-find's full paths, the window's
# rows, or ugrep's paths with their members cut off.
archives_of() { # KIND FILE TREE SUFFIX
    case $1 in
    find) sed "s|^$3/||" "$2" ;;
    window) awk '/^\[/ { dir = substr($0, 2, length($0) - 2); next } { print dir $0 }' "$2" | sed "s|^$3/||" ;;
    ugrep) sed 's/{.*//; s|^\./||' "$2" | { grep -F -- "$4" || true; } ;;
    esac | sort -u
}

# One comparison: glimber-find (and, with WINDOW set, the window's harness) against ugrep.
compare() { # LABEL TREE MASK SUFFIX FILTER TEXT CPUS
    local label=$1 tree=$2 mask=$3 suffix=$4 filter=$5 text=$6 cpus=$7
    local pin=()
    [[ -n $cpus ]] && pin=(taskset -c "$cpus")
    : >"$work/find.times"
    : >"$work/ugrep.times"
    : >"$work/window.times"
    for _ in $(seq "$repeat"); do
        timed "$tree" "$work/find.out" "$work/find.times" "${pin[@]}" "$build/cli/glimber-find" -r -m "$mask" -f "$filter" -- "$text" .
        timed "$tree" "$work/ugrep.out" "$work/ugrep.times" "${pin[@]}" ugrep -z -l -i -F -r -g "$filter" -- "$text" .
        if [[ -n ${WINDOW:-} ]]; then
            (cd "$tree" && "${pin[@]}" "$build/bench/glimber_bench" --folder "$tree" --mask "$mask" --filter "$filter" \
                --text "$text" --subdirs --repeat 2 >"$work/window.out" 2>"$work/window.err" || true)
            grep '^run 2:' "$work/window.err" | awk '{ print $3 }' >>"$work/window.times"
        fi
    done
    archives_of find "$work/find.out" "$tree" "$suffix" >"$work/find.list"
    archives_of ugrep "$work/ugrep.out" . "$suffix" >"$work/ugrep.list"
    # ugrep may miss what glimber-find reads (an upper-case umlaut without case, say); the other way
    # round is a fault.
    local missed extra
    missed=$(comm -23 "$work/ugrep.list" "$work/find.list" | wc -l)
    extra=$(comm -13 "$work/ugrep.list" "$work/find.list" | wc -l)
    if [[ $missed -gt 0 ]]; then
        echo "$label: glimber-find misses $missed archives that ugrep lists:" >&2
        comm -23 "$work/ugrep.list" "$work/find.list" | head -n 10 >&2
        status=1
    fi
    [[ $extra -gt 0 ]] && echo "$label: ugrep misses $extra archives that glimber-find lists" >&2
    local find ugrep peak
    find=$(awk '{ print $1 }' "$work/find.times" | median)
    ugrep=$(awk '{ print $1 }' "$work/ugrep.times" | median)
    peak=$(awk '{ print $2 }' "$work/find.times" | most)
    printf '%s: %d archives; glimber-find %.2f s, ugrep %.2f s, glimber-find/ugrep %.2f; peak %d MiB\n' "$label" \
        "$(wc -l <"$work/find.list")" "$find" "$ugrep" "$(echo "$find / $ugrep" | bc -l)" "$((peak / 1024))"
    if [[ -n ${WINDOW:-} ]]; then
        local window
        window=$(median <"$work/window.times")
        archives_of window "$work/window.out" "$tree" "$suffix" >"$work/window.list"
        if ! diff -q "$work/find.list" "$work/window.list" >/dev/null; then
            echo "$label: the lists of glimber-find and the window differ" >&2
            status=1
        fi
        printf '%s: the window %.2f s, window/ugrep %.2f\n' "$label" "$window" "$(echo "$window / $ugrep" | bc -l)"
    fi
}

# glimber-find on every core against itself on one.
compare_cores() { # LABEL TREE MASK FILTER TEXT
    local label=$1 tree=$2 mask=$3 filter=$4 text=$5
    : >"$work/all.times"
    : >"$work/one.times"
    for _ in $(seq "$repeat"); do
        timed "$tree" "$work/all.out" "$work/all.times" "$build/cli/glimber-find" -r -m "$mask" -f "$filter" -- "$text" .
        timed "$tree" "$work/one.out" "$work/one.times" taskset -c 0 "$build/cli/glimber-find" -r -m "$mask" -f "$filter" -- "$text" .
    done
    if ! diff -q <(sort "$work/all.out") <(sort "$work/one.out") >/dev/null; then
        echo "$label: the lists on every core and on one differ" >&2
        status=1
    fi
    local all one
    all=$(awk '{ print $1 }' "$work/all.times" | median)
    one=$(awk '{ print $1 }' "$work/one.times" | median)
    printf '%s: %d archives; every core (%d) %.2f s, one core %.2f s, every/one %.2f; peak %d MiB\n' "$label" \
        "$(wc -l <"$work/all.out")" "$(nproc)" "$all" "$one" "$(echo "$all / $one" | bc -l)" \
        "$(($(awk '{ print $2 }' "$work/all.times" | most) / 1024))"
}

for goal in "${goals[@]}"; do
    case $goal in
    photos)
        tree=$(tree_of photos)
        for text in invoice müller αθήνα; do
            compare "photos $text, every core" "$tree" '*.zip' .zip '*' "$text" ''
            compare "photos $text, 2 cores" "$tree" '*.zip' .zip '*' "$text" 0,1
        done ;;
    targz)
        tree=$(tree_of targz)
        compare "tar.gz, every core" "$tree" '*.tar.gz' .tar.gz '*.txt' invoice ''
        compare "tar.gz, 2 cores" "$tree" '*.tar.gz' .tar.gz '*.txt' invoice 0,1 ;;
    7z)
        compare_cores "7z" "$(tree_of 7z)" '*.7z' '*.txt' invoice ;;
    tiny)
        WINDOW=1 compare "tiny, every core" "$(tree_of tiny)" '*.zip' .zip '*.txt' invoice '' ;;
    corpora)
        for corpus in small large; do
            tree=$(tree_of $corpus)
            WINDOW=1 compare "$corpus corpus, every core" "$tree" '*.zip' .zip '*.txt' invoice ''
            WINDOW=1 compare "$corpus corpus, 2 cores" "$tree" '*.zip' .zip '*.txt' invoice 0,1
        done ;;
    cold)
        if [[ $(id -u) -ne 0 ]]; then
            echo "cold: skipped, dropping the page cache needs root" >&2
            continue
        fi
        COLD=1 compare "large corpus, cold cache, 2 cores" "$(tree_of large)" '*.zip' .zip '*.txt' invoice 0,1 ;;
    *)
        echo "unknown goal: $goal" >&2
        exit 2 ;;
    esac
done
exit $status
