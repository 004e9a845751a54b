#!/usr/bin/env bash
# The command line and the window must find the same archives: runs glimber-find and the window's
# harness (glimber_bench) with the same search over each folder and compares the full paths they
# list, in order. Exits non-zero when any list differs.
#   bench/compare_cli.sh BUILD_DIR FOLDER... [-- TEXT [FILTER]]
# Without folders, the small and large benchmark corpora and a folder of every archive the
# project's fuzz seeds and test fixtures hold (hostile ones included) are compared.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
shift
folders=()
while [[ $# -gt 0 && $1 != -- ]]; do
    folders+=("$(cd "$1" && pwd)")
    shift
done
[[ ${1:-} == -- ]] && shift
text=${1:-invoice}
filter=${2:-*.txt}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ ${#folders[@]} -eq 0 ]]; then
    for corpus in /tmp/corpus-small /tmp/corpus-large; do
        [[ -d $corpus ]] && folders+=("$corpus")
    done
    mkdir -p "$work/archives"
    for source in "$here"/../fuzz/corpus/extract_fuzz/* "$here"/../fuzz/regressions/extract_fuzz/* \
        "$here"/../tests/archive/fixtures/*.zip; do
        name="$(basename "$(dirname "$source")")-$(basename "$source" .zip).zip"
        cp "$source" "$work/archives/$name"
    done
    folders+=("$work/archives")
fi

status=0
for folder in "${folders[@]}"; do
    "$build/cli/glimber-find" -r -m '*.zip' -f "$filter" -- "$text" "$folder" >"$work/cli.list" 2>/dev/null || true
    "$build/bench/glimber_bench" --folder "$folder" --mask '*.zip' --filter "$filter" --text "$text" --subdirs \
        >"$work/window.rows" 2>/dev/null
    # Rows are "[folder/]" followed by the archives of that folder.
    awk '/^\[/ { dir = substr($0, 2, length($0) - 2); next } { print dir $0 }' "$work/window.rows" >"$work/window.list"
    if cmp -s "$work/cli.list" "$work/window.list"; then
        echo "$folder: same archives: $(wc -l <"$work/cli.list")"
    else
        echo "$folder: the lists differ" >&2
        diff "$work/window.list" "$work/cli.list" >&2 || true
        status=1
    fi
done
exit $status
