# What the comparison scripts share; sourced, never run. Needs bash.

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds_since() { echo "$(date +%s.%N) - $1" | bc -l; }

make_corpus() { # FOLDER ARGUMENTS...: make_corpus.py's tree in FOLDER, unless it is there already
    local folder=$1
    shift
    [[ -d $folder ]] && return
    local script
    for script in "$bench_dir/make_corpus.py" "$bench_dir/../../shared/bench/make_corpus.py" /work/shared/bench/make_corpus.py; do
        if [[ -f $script ]]; then
            python3 "$script" "$@" "$folder" >/dev/null
            return
        fi
    done
    echo "no corpus at $folder and no make_corpus.py to make one" >&2
    exit 2
}
