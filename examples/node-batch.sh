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
# crashmail ends with exit code 0 when it refuses a packet or a bundle: it
# renames the file in its inbound to NAME.bad and logs why. The job names
# every file that its toss renamed so, with the reason from crashmail's log,
# carries the rest of the mail through the cycle and ends with exit code 1,
# so that cron mails the sysop. Failures are said on standard error.
#
# Settings (environment, or edit the defaults):
#   BOARD_DIR        the board's directory, where tidewick.cfg lives
#   TIDEWICK_CFG     the configuration file, relative to BOARD_DIR
#   CRASHMAIL_PREFS  crashmail's configuration file
#   TIDEWICK_BIN     where twimport and twexport are (empty: on the PATH;
#                    cron's PATH is /usr/bin:/bin, so give /usr/local/bin
#                    here or in the crontab for programs installed there)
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
fail() { echo "node-batch: $*" >&2; }

scan() {
    if "$CRASHMAIL" SETTINGS "$CRASHMAIL_PREFS" SCAN; then
        rm -f "$pending"
    else
        fail "crashmail SCAN failed; outgoing mail waits for the next cycle"
        exit 1
    fi
}

# The value of a keyword of crashmail's configuration, without its quotes.
prefs_value() {
    awk -v key="$1" 'toupper($1) == key {
        sub(/^[ \t]*[^ \t]+[ \t]+/, ""); sub(/[ \t\r]+$/, ""); gsub(/"/, ""); print; exit
    }' "$CRASHMAIL_PREFS"
}

# The files that crashmail has refused and renamed in its inbound, one a line.
refused_files() {
    [ -n "$inbound" ] && [ -d "$inbound" ] || return 0
    for file in "$inbound"/*.bad; do
        [ -e "$file" ] && echo "${file##*/}"
    done
    return 0
}

# What crashmail logged just before it renamed the file NAME to NAME.bad,
# when its log is a file: the fault, as "(text)".
refusal_reason() {
    [ -f "$crashmail_log" ] && [ -r "$crashmail_log" ] || return 0
    awk -v renamed="/$1 to .bad" '
        index($0, renamed) && index($0, "Renaming ") { found = previous }
        { previous = $0 }
        END {
            if (found ~ /^[!%] / && found !~ / Renaming /) {
                sub(/^. [^ ]+ [^ ]+ /, "", found)
                print " (" found ")"
            }
        }' "$crashmail_log"
}

cd "$BOARD_DIR" || exit 1

# --log for both programs, when a log is set.
if [ -n "$TIDEWICK_LOG" ]; then set -- --log "$TIDEWICK_LOG"; else set --; fi

# Mail written by the last cycle that crashmail has not sent yet.
if [ -e "$pending" ]; then
    say "retrying the scan of the last cycle"
    scan
fi

inbound=$(prefs_value INBOUND)
crashmail_log=$(prefs_value LOGFILE)
refused_before=$(refused_files)
"$CRASHMAIL" SETTINGS "$CRASHMAIL_PREFS" TOSS || {
    fail "crashmail TOSS failed"
    exit 1
}
refused=0
for name in $(refused_files); do
    case "
$refused_before
" in
        *"
$name
"*) continue ;;
    esac
    packet=${name%.bad}
    fail "crashmail refused $inbound/$packet$(refusal_reason "$packet"); it stays as $name"
    refused=1
done

"$twimport" "$TIDEWICK_CFG" "$@" || {
    fail "twimport failed (exit code $?)"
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
    *) fail "twexport failed (exit code $status); the next cycle scans first"; exit 1 ;;
esac
exit $refused
