#!/bin/sh
# Runs Tidewick once over the sample board in a fresh scratch directory: the
# board's files are made there by twboard, the FidoNet side is copied from
# beside this script (which is never touched), the copy is imported and
# exported, and what changed is shown.
#
#   examples/demo.sh BUILD_DIR
#
# BUILD_DIR holds the built programs (twimport, twexport, twboard and, when
# it has been built, twdump). Set DEMO_KEEP=1 to keep the scratch directory.
#
# The sample is a fresh RBBS board on FidoNet node 2:250/10 with two areas
# (tidewick.cfg ties them together):
#
#   board/echo.msg      the echo conference, empty (made by twboard)
#   board/netmail.msg   the netmail conference, empty (made by twboard)
#   board/users         the users file, five users (made by twboard)
#   fido/echo/          1.msg (the tosser's high-water mark) and two echo messages
#   fido/netmail/       one netmail message for the sysop
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 1
fi

build=$(cd "$1" 2>/dev/null && pwd) || { echo "$0: no build directory $1" >&2; exit 1; }
sample=$(cd "$(dirname "$0")" && pwd)
for program in twimport twexport twboard; do
    if [ ! -x "$build/$program" ]; then
        echo "$0: $build/$program is missing; build first" >&2
        exit 1
    fi
done

board=$(mktemp -d "${TMPDIR:-/tmp}/tidewick-demo.XXXXXX") || exit 1
if [ "${DEMO_KEEP:-0}" = 1 ]; then
    trap 'echo "The scratch board stays in $board"' EXIT
else
    trap 'rm -rf "$board"' EXIT
fi
cp "$sample/tidewick.cfg" "$board/"
cp -R "$sample/fido" "$board/"
cd "$board" || exit 1

# The board's files as a board that has just been set up holds them. The
# users are added in the order in which they joined: with 31 records JANE
# DOE hashes to record 7, which BOB WHITE holds already, so she goes to the
# second record of her probe sequence.
twboard() {
    "$build/twboard" "$@" > twboard.log 2>&1
    status=$?
    sed 's/^/  /' twboard.log
    rm -f twboard.log
    if [ $status -ne 0 ]; then
        echo "$0: twboard $1 ended with exit code $status" >&2
        exit 1
    fi
}

mkdir board
echo "== The board's files, made by twboard"
twboard new-conference BOARD/ECHO.MSG
twboard new-conference BOARD/NETMAIL.MSG
twboard new-users BOARD/USERS 31
for user in "BOB WHITE" "JANE DOE" "JOHN SMITH" "MARY JONES" "ALICE GREEN"; do
    twboard add-user BOARD/USERS "$user"
done
echo

# The programs print a step's dots, then backspaces and the result; show the
# lines as a terminal would leave them.
readable() {
    sed "s/\.\.\.$(printf '\b\b\b')//g"
}

listing() {
    echo "== $1"
    for dir in board fido/echo fido/netmail; do
        printf '  %-16s' "$dir/:"
        (cd "$dir" && ls | tr '\n' ' ')
        echo
    done
    echo
}

# twdump, the read-only inspector, when it has been built.
dump() {
    [ -x "$build/twdump" ] || return 0
    echo "== twdump $*"
    "$build/twdump" "$@" || echo "(twdump ended with exit code $?)"
    echo
}

listing "The sample board before the run"
dump msg fido/echo/3.msg

echo "== twimport tidewick.cfg"
"$build/twimport" tidewick.cfg > import.log
status=$?
readable < import.log
rm -f import.log
if [ $status -ne 0 ]; then
    echo "$0: twimport ended with exit code $status" >&2
    exit 1
fi
echo "(exit code $status)"
echo

echo "== twexport tidewick.cfg"
"$build/twexport" tidewick.cfg > export.log
status=$?
readable < export.log
rm -f export.log
case $status in
    0) echo "(exit code 0: nothing to send; the board holds only imported messages,"
       echo " which never go back to FidoNet)" ;;
    2) echo "(exit code 2: stored messages written, the tosser should scan)" ;;
    *) echo "$0: twexport ended with exit code $status" >&2; exit 1 ;;
esac
echo

listing "The sample board after the run"
echo "== Users in board/users (mail waiting: bit 0x02 of byte 57)"
records=$(( $(wc -c < board/users) / 128 ))
n=0
while [ $n -lt $records ]; do
    name=$(dd if=board/users bs=1 skip=$((n * 128)) count=31 2>/dev/null | sed 's/ *$//')
    if [ -n "$name" ]; then
        flags=$(od -A n -t u1 -j $((n * 128 + 57)) -N 1 board/users | tr -d ' ')
        if [ $((flags & 2)) -ne 0 ]; then mark="mail waiting"; else mark="-"; fi
        printf '  record %2d  %-12s %s\n' $((n + 1)) "$name" "$mark"
    fi
    n=$((n + 1))
done
echo

dump messages board/echo.msg
dump messages board/netmail.msg
dump users board/users "JANE DOE"
exit 0
