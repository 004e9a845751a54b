#!/usr/bin/env bash
# Whole-run comparison on compressed tars: the large benchmark corpus repacked as .tar.gz, one per
# archive (bench/repack_targz.py), searched by glimber-find against `ugrep -z -l` with the same member
# filter and text. The two run alternately so that a noisy machine slows both alike; the script
# checks that both list the same archives and prints both medians and their ratio. Exits non-zero
# when the lists differ.
#   bench/compare_targz.sh BUILD_DIR [CORPUS [REPACKED]] [TEXT] [FILTER] [REPEAT]
# Without folders, /tmp/corpus-large (made with make_corpus.py when missing) is repacked into
# /tmp/corpus-large-targz when that is missing.
set -euo pipefail
source "$(dirname "$0")/benchlib.sh"
build=$(cd "${1:?build folder}" && pwd)
corpus=${2:-/tmp/corpus-large}
repacked=${3:-/tmp/corpus-large-targz}
text=${4:-invoice}
filter=${5:-*.txt}
repeat=${6:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ ! -d $repacked ]]; then
    if [[ ! -d $corpus ]]; then
        for script in "$here/make_corpus.py" "$here/../../shared/bench/make_corpus.py" /work/shared/bench/make_corpus.py; do
            [[ -f $script ]] && { python3 "$script" --preset large "$corpus" >/dev/null; break; }
        done
        [[ -d $corpus ]] || { echo "no corpus at $corpus and no make_corpus.py to make one" >&2; exit 2; }
    fi
    python3 "$here/repack_targz.py" "$corpus" "$repacked" >/dev/null
fi
repacked=$(cd "$repacked" && pwd)

# Runs COMMAND... in the corpus with its output in OUT, and adds its wall time to TIMES.
timed() { # OUT TIMES COMMAND...
    local out=$1 times=$2 start end
    shift 2
    start=$(date +%s.%N)
    (cd "$repacked" && "$@" >"$out" 2>/dev/null || true)
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l >>"$times"
}

for _ in $(seq "$repeat"); do
    timed "$work/glimber.out" "$work/glimber.times" "$build/cli/glimber-find" -r -m '*.tar.gz' -f "$filter" -- "$text" .
    timed "$work/ugrep.out" "$work/ugrep.times" ugrep -z -l -i -F -r -g "$filter" -- "$text" .
done
sed "s|^$repacked/||" "$work/glimber.out" | sort >"$work/glimber.list"
sed 's/{.*//; s|^\./||' "$work/ugrep.out" | grep '\.tar\.gz$' | sort -u >"$work/ugrep.list" || true

status=0
if diff -u "$work/ugrep.list" "$work/glimber.list"; then
    echo "$repacked: same archives: $(wc -l <"$work/glimber.list")"
else
    echo "$repacked: the archive lists differ" >&2
    status=1
fi
glimber=$(median <"$work/glimber.times")
ugrep=$(median <"$work/ugrep.times")
printf '%s: glimber-find median %.3f s, ugrep median %.3f s, glimber-find/ugrep %.2f\n' "$repacked" "$glimber" \
    "$ugrep" "$(echo "$glimber / $ugrep" | bc -l)"
exit $status
