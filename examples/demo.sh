#!/bin/sh
# One whole mail cycle of Tidewick on the sample board, in a fresh scratch
# directory: mail comes in (twimport), a caller posts on the board (twboard
# stands in for the board), the post goes out (twexport, exit code 2). Each
# step says what it did. The files beside this script are never touched.
#
#   examples/demo.sh BUILD_DIR
#
# BUILD_DIR holds the built programs (twimport, twexport, twboard and, when
# it has been built, twdump). Set DEMO_KEEP=1 to keep the scratch directory.
# Ends with exit code 1 when a step does not do what the cycle needs.
#
# The sample is a fresh RBBS board on FidoNet node 2:250/10 with two areas
# (tidewick.cfg ties them together):
#
#   board/echo.msg      the echo conference, empty (made by twboard)
#   board/netmail.msg   the netmail conference, empty (made by twboard)
#   board/users         the users file, five users (made by twboard)
#   fido/echo/          1.msg (the tosser's high-water mark) and two echo messages
#   fido/netmail/       one netmail message for the sysop, Jane Doe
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

die() {
    echo "$0: $*" >&2
    exit 1
}

# twboard, its lines indented.
twboard() {
    "$build/twboard" "$@" > twboard.log 2>&1
    status=$?
    sed 's/^/  /' twboard.log
    rm -f twboard.log
    [ $status -eq 0 ] || die "twboard $1 ended with exit code $status"
}

# The programs print a step's dots, then backspaces and the result; show the
# lines as a terminal would leave them.
readable() {
    sed "s/\.\.\.$(printf '\b\b\b')//g"
}

# Runs a program, shows what it printed and leaves its exit code in status.
run() {
    echo "\$ $*"
    "$build/$@" > run.log
    status=$?
    readable < run.log
    rm -f run.log
}

listing() {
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
    echo "\$ twdump $*"
    "$build/twdump" "$@" || echo "(twdump ended with exit code $?)"
    echo
}

users() {
    echo "  Users in board/users (mail waiting: bit 0x02 of byte 57):"
    records=$(( $(wc -c < board/users) / 128 ))
    n=0
    while [ $n -lt $records ]; do
        name=$(dd if=board/users bs=1 skip=$((n * 128)) count=31 2>/dev/null | sed 's/ *$//')
        if [ -n "$name" ]; then
            flags=$(od -A n -t u1 -j $((n * 128 + 57)) -N 1 board/users | tr -d ' ')
            if [ $((flags & 2)) -ne 0 ]; then mark="mail waiting"; else mark="-"; fi
            printf '    record %3d  %-12s %s\n' $((n + 1)) "$name" "$mark"
        fi
        n=$((n + 1))
    done
    echo
}

# The board's files as a board that has just been set up holds them. The
# users file has 127 records, a size that twboard(1) and docs/setup.md advise
# for a new board (127 or 157): with some sizes, 31 among them, the board's
# probe step is 0 for names with a common second letter, so two of them on
# one record could not both be placed.
echo "== 0. The board's files, made by twboard as the board makes them"
mkdir board
twboard new-conference BOARD/ECHO.MSG
twboard new-conference BOARD/NETMAIL.MSG
twboard new-users BOARD/USERS 127
for user in "BOB WHITE" "JANE DOE" "JOHN SMITH" "MARY JONES" "ALICE GREEN"; do
    twboard add-user BOARD/USERS "$user"
done
echo
echo "  The tosser has stored the mail it received:"
listing

echo "== 1. Mail comes in"
run twimport tidewick.cfg
[ $status -eq 0 ] || die "twimport ended with exit code $status"
echo "  1.msg of an echo area is the tosser's high-water mark, not a message, so"
echo "  the three files of fido/echo are \"2 New Messages\". What was imported is"
echo "  deleted, 1.msg too: the FidoNet directories are empty. The addressees who"
echo "  are users of the board, JOHN SMITH and JANE DOE, have mail waiting."
listing
users

echo "== 2. A caller posts on the board"
printf 'Thanks for the welcome, Mary.\nSee you at the meeting.\n' > reply.txt
twboard post BOARD/ECHO.MSG --from "JOHN SMITH" --to "MARY JONES" \
    --subject "Re: Welcome to the echo" --text reply.txt
printf 'Hi Tom,\nthanks, I have it.\n' > netmail.txt
twboard post BOARD/NETMAIL.MSG --from "JANE DOE" --to "TOM GRAY" \
    --subject "Nodelist segment" --address "251/5" --text netmail.txt
rm -f reply.txt netmail.txt
echo "  Each post stands at the next free record, over the high-water-mark record"
echo "  that twimport left there: so twexport knows that there is something new."
echo "  The first line of the netmail's text is its address line."
echo
dump messages board/echo.msg

echo "== 3. The posts go out"
run twexport tidewick.cfg
[ $status -eq 2 ] || die "twexport ended with exit code $status, not 2"
echo "  Exit code 2: stored messages were written (each as 2.msg: 1.msg is the"
echo "  tosser's mark, in the netmail area too under option L, which also gives"
echo "  the netmail the Local bit that crashmail scans for) and the posts left the"
echo "  chain, so no run sends them twice. The tosser's scan (crashmail SCAN)"
echo "  sends them; it must run before the next twimport, which leaves them"
echo "  waiting until then (and warns of mail it finds waiting over a day)."
listing
dump msg fido/echo/2.msg
dump messages board/echo.msg
exit 0
