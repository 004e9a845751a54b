#!/usr/bin/env bash
# Archives that are all entries: glimber-find over each folder that make_entry_heavy.py makes (an
# archive of a million empty members, or of 60,000 folders of one empty file each, then an ordinary
# archive holding the text), timed as a whole process with its peak memory (/usr/bin/time -v). The
# ordinary archive must be listed after each, and nothing else. With a second glimber-find, both run
# in turn and both are printed. Exits non-zero when a list is wrong.
#   bench/entry_heavy.sh BUILD_DIR [FOLDER] [REPEAT] [OTHER_GLIMBER_FIND]
# Without a folder, /tmp/entry-heavy is used, made first when missing.
set -euo pipefail
source "$(dirname "$0")/benchlib.sh"
build=$(cd "${1:?build folder}" && pwd)
folder=${2:-/tmp/entry-heavy}
repeat=${3:-3}
other=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text=invoice

[[ -d $folder ]] || python3 "$here/make_entry_heavy.py" "$folder" --text "$text"
folder=$(cd "$folder" && pwd)

programs=("$build/cli/glimber-find")
[[ -n $other ]] && programs+=("$(cd "$(dirname "$other")" && pwd)/$(basename "$other")")
status=0
for tree in "$folder"/*/; do
    tree=${tree%/}
    for index in "${!programs[@]}"; do
        : >"$work/times.$index"
        : >"$work/peaks.$index"
    done
    for _ in $(seq "$repeat"); do
        for index in "${!programs[@]}"; do
            /usr/bin/time -v -o "$work/usage" "${programs[$index]}" -r -f '*.txt' -- "$text" "$tree" \
                >"$work/list" 2>"$work/notices" || true
            awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i]; print s }' \
                "$work/usage" >>"$work/times.$index"
            awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/usage" >>"$work/peaks.$index"
            if [[ $(cat "$work/list") != "$tree/b-plain.zip" ]]; then
                echo "$tree: ${programs[$index]} listed:" >&2
                cat "$work/list" >&2
                status=1
            fi
        done
    done
    for index in "${!programs[@]}"; do
        printf '%s: %s: median %.2f s, peak memory %d MiB (the most of %d runs), %d notice lines\n' "$(basename "$tree")" \
            "${programs[$index]}" "$(median <"$work/times.$index")" "$(($(sort -n "$work/peaks.$index" | tail -1) / 1024))" \
            "$repeat" "$(wc -l <"$work/notices")"
    done
done
exit $status
