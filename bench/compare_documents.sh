#!/usr/bin/env bash
# What reading documents costs: glimber-find over a folder of small DOCX files and PDFs, against the
# same text stored as .txt members of zips, one per document; best of RUNS runs each. Both must list
# the same documents.
#   bench/compare_documents.sh BUILD_DIR [DOCX PDF RUNS]   (default 1000 200 5)
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
docx=${2:-1000}
pdfs=${3:-200}
runs=${4:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_documents_corpus.py" "$work" "$docx" "$pdfs"
find_bin="$build/cli/glimber-find"

best() { # best wall time of $runs runs of the command, in seconds
    local best=
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        "$@" >"$work/out" 2>"$work/err" || true
        end=$(date +%s.%N)
        best=$(echo "$start $end ${best:-1e9}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
    done
    echo "$best"
}

documents=$(best "$find_bin" -m '*.docx;*.pdf' needle "$work/documents")
sed 's/\.[a-z]*$//' "$work/out" | xargs -n1 basename | sort >"$work/documents.list"
text=$(best "$find_bin" -f '*.txt' needle "$work/text")
sed 's/\.[a-z]*$//' "$work/out" | xargs -n1 basename | sort >"$work/text.list"
if ! cmp -s "$work/documents.list" "$work/text.list"; then
    echo "the documents and their text list different hits:" >&2
    diff "$work/documents.list" "$work/text.list" >&2 || true
    exit 1
fi
echo "$docx docx and $pdfs PDFs: ${documents} s; the same text as .txt members: ${text} s;" \
    "ratio $(echo "$documents $text" | awk '{printf "%.2f", $1 / $2}') ($(wc -l <"$work/documents.list") hits)"
