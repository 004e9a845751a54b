#!/usr/bin/env bash
# The bound on tries of wrong passwords: glimber-find with a wrong password over an archive of
# 100,000 WinZip AES-256 members (make_encrypted_heavy.py, from the committed 7-Zip fixture), then
# an ordinary archive holding the text, timed as a whole process with its peak memory. The ordinary
# archive must be listed, and the heavy one told as having used up its tries. Exits non-zero when
# either is not so.
#   bench/password_bound.sh BUILD_DIR [COUNT] [REPEAT]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
count=${2:-100000}
repeat=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text=invoice

python3 "$here/make_encrypted_heavy.py" "$here/../tests/archive/fixtures/encrypted/7zz-aes256.zip" "$work/tree" \
    --count "$count" --text "$text"
printf 'not the password\n' >"$work/passwords"
chmod 600 "$work/passwords"
status=0
for run in $(seq "$repeat"); do
    /usr/bin/time -v -o "$work/usage" "$build/cli/glimber-find" -f '*.txt' --password-file "$work/passwords" \
        -- "$text" "$work/tree" >"$work/list" 2>"$work/notices" || true
    seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i]; print s }' "$work/usage")
    peak=$(awk -F': ' '/Maximum resident set size/ { print int($2 / 1024) }' "$work/usage")
    printf 'run %d: %s s, peak memory %s MiB\n' "$run" "$seconds" "$peak"
    if [[ $(cat "$work/list") != "$work/tree/b-plain.zip" ]] || ! grep -q 'used up its tries' "$work/notices"; then
        echo "wrong outcome; listed:" >&2
        cat "$work/list" "$work/notices" >&2
        status=1
    fi
done
sed "s|$work/tree/||" "$work/notices"
exit $status
