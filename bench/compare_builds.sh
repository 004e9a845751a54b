#!/usr/bin/env bash
# Two builds of glimber-find over the same trees and texts must list the same archives: the lists
# of each pair are compared, and every difference is printed. Trees are those of compare_real.sh
# (made below /tmp when missing) unless named; texts are ASCII, Latin, Greek, a wildcard and the
# empty text, each case-blind and, for the first, case-sensitive too.
#   bench/compare_builds.sh BUILD_DIR OTHER_BUILD_DIR [TREE...]
# Exits non-zero when any two lists differ.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
other=$(cd "${2:?other build folder}" && pwd)
shift 2
trees=("$@")
[[ ${#trees[@]} -eq 0 ]] && trees=(/tmp/corpus-small /tmp/corpus-large /tmp/corpus-tiny /tmp/tree-photos \
    /tmp/corpus-large-targz /tmp/corpus-small-7z)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
texts=(invoice müller αθήνα 'inv*ce 4?' '')
for tree in "${trees[@]}"; do
    [[ -d $tree ]] || { echo "no tree at $tree: skipped" >&2; continue; }
    for text in "${texts[@]}"; do
        # Options both builds know: case-blind is the default.
        for sensitivity in '' --case-sensitive; do
            [[ -n $sensitivity && $text != invoice ]] && continue
            for side in build other; do
                "${!side}/cli/glimber-find" -r ${sensitivity:+"$sensitivity"} -m '*.zip;*.tar*;*.7z' -- "$text" \
                    "$tree" 2>/dev/null | sort >"$work/$side.list" || true
            done
            if ! cmp -s "$work/build.list" "$work/other.list"; then
                echo "$tree, \"$text\" ${sensitivity:-case-blind}: the lists differ" >&2
                diff "$work/other.list" "$work/build.list" | head -20 >&2 || true
                status=1
            else
                echo "$tree, \"$text\" ${sensitivity:-case-blind}: $(wc -l <"$work/build.list") archives, the same"
            fi
        done
    done
done
exit $status
