#!/bin/sh
# One mail cycle of a FidoNet node with an RBBS board, for cron or the
# mailer's after-session hook:
#
#   1. crashmail TOSS   incoming packets become *.msg in the area directories
#   2. twimport         those messages come onto the board
#   3. twexport         messages entered on the board become new *.msg
#   4. crashmail SCAN   only when twexport wrote mail (exit code 2)
#
# Any order of the steps is safe: twimport leaves the messages twexport
# wrote alone until crashmail has sent them. A scan still owed (twexport or
# crashmail SCAN failed) is remembered and done first on the next cycle, so
# that the mail it would have sent leaves then, even when that cycle's
# twexport writes nothing new.
#
# Settings (environment, or edit the defaults):
#   BOARD_DIR        the board's directory, where tidewick.cfg lives
#   TIDEWICK_CFG     the configuration file, relative to BOARD_DIR
#   CRASHMAIL_PREFS  crashmail's configuration file
#   TIDEWICK_BIN     where twimport and twexport are (empty: on the PATH)
#   TIDEWICK_LOG     the log twimport and twexport append their lines to
#                    (their --log, relative to BOARD_DIR; empty: no log)
set -u

BOARD_DIR=${BOARD_DIR:-/srv/rbbs}
TIDEWICK_CFG=${TIDEWICK_CFG:-tidewick.cfg}
CRASHMAIL_PREFS=${CRASHMAIL_PREFS:-/etc/crashmail/crashmail.prefs}
TIDEWICK_BIN=${TIDEWICK_BIN:-}
TIDEWICK_LOG=${TIDEWICK_LOG:-}
CRASHMAIL=${CRASHMAIL:-crashmail}

twimport=${TIDEWICK_BIN:+$TIDEWICK_BIN/}twimport
twexport=${TIDEWICK_BIN:+$TIDEWICK_BIN/}twexport
pending="$BOARD_DIR/.tidewick-scan-pending"

say() { echo "node-batch: $*"; }

scan() {
    if "$CRASHMAIL" SETTINGS "$CRASHMAIL_PREFS" SCAN; then
        rm -f "$pending"
    else
        say "crashmail SCAN failed; outgoing mail waits for the next cycle"
        exit 1
    fi
}

cd "$BOARD_DIR" || exit 1

# --log for both programs, when a log is set.
if [ -n "$TIDEWICK_LOG" ]; then set -- --log "$TIDEWICK_LOG"; else set --; fi

# Mail written by the last cycle that crashmail has not sent yet.
if [ -e "$pending" ]; then
    say "retrying the scan of the last cycle"
    scan
fi

"$CRASHMAIL" SETTINGS "$CRASHMAIL_PREFS" TOSS || {
    say "crashmail TOSS failed"
    exit 1
}

"$twimport" "$TIDEWICK_CFG" "$@" || {
    say "twimport failed (exit code $?)"
    exit 1
}

# The pending mark is set before twexport runs: a run that fails or is
# killed may already have written stored messages.
touch "$pending"
"$twexport" "$TIDEWICK_CFG" "$@"
status=$?
case $status in
    0) rm -f "$pending"; say "nothing to send" ;;
    2) scan ;;
    *) say "twexport failed (exit code $status); the next cycle scans first"; exit 1 ;;
esac
exit 0
