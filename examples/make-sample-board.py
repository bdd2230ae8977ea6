#!/usr/bin/env python3
"""Builds the binary files of the sample board beside this script.

The sample is a fresh RBBS board on FidoNet node 2:250/10 with two areas:

  board/echo.msg      the messages file of the echo conference (empty)
  board/netmail.msg   the messages file of the netmail conference (empty)
  board/users         the users file, each user at the record its name hashes to
  fido/echo/          1.msg (the tosser's high-water mark) and two echo messages
  fido/netmail/       one netmail message for the sysop

tidewick.cfg, the configuration that ties them together, is a plain text
file kept by hand. Run this script again after changing it; its output is
byte for byte the same on every run. Standard library only.
"""

import os
import struct
import sys

RECORD = 128

# --- RBBS messages file ----------------------------------------------------


def put_number(record, offset, width, value):
    """Blank the field, then write the number with a leading blank when it is
    0 or positive (the board's decimal-text rule)."""
    text = (" %d" % value) if value >= 0 else ("%d" % value)
    record[offset:offset + width] = b" " * width
    record[offset:offset + len(text)] = text.encode("ascii")


def empty_messages_file(free_records=20):
    """Record 1 is the checkpoint of an empty conference; the free records
    2 to free_records + 1 are blank."""
    checkpoint = bytearray(b" " * RECORD)
    last_record = 1 + free_records
    put_number(checkpoint, 0, 8, 0)             # highest message number
    put_number(checkpoint, 67, 7, 2)            # first header record
    put_number(checkpoint, 74, 7, 2)            # next free record
    put_number(checkpoint, 81, 7, last_record)  # last record
    put_number(checkpoint, 88, 7, free_records) # message capacity
    return bytes(checkpoint) + b" " * (RECORD * free_records)


# --- RBBS users file ---------------------------------------------------------

NAME_WIDTH = 31
FLAGS_OFFSET = 57
MAX_PROBES = 25


def signed_char(c):
    return c - 256 if c >= 128 else c


def c_remainder(a, b):
    """The remainder with the sign of the dividend."""
    r = abs(a) % abs(b)
    return -r if a < 0 else r


def int16(value):
    value &= 0xFFFF
    return value - 0x10000 if value >= 0x8000 else value


def probe_sequence(name, record_count):
    """The records that the importer looks at for name, in order."""
    key = name.upper().encode("ascii")
    length = len(key)
    second = signed_char(key[1]) if length > 1 else 0
    step = c_remainder(int16(second * 10 + 7), record_count)
    middle = key[(length + 1) // 2 - 1]
    hashed = int16(100 * signed_char(key[0]) + 10 * signed_char(middle)
                   + signed_char(key[-1]))
    r = c_remainder(hashed, record_count) + 1
    for _ in range(MAX_PROBES):
        yield r
        r += step
        if r > record_count:
            r -= record_count


def users_file(names, record_count):
    """Each user goes into the first empty record of its probe sequence, so
    that the importer's lookup finds it. Unused records are empty slots:
    31 blanks for the name."""
    records = [bytearray(b" " * RECORD) for _ in range(record_count)]
    used = set()
    for name in names:
        key = name.upper().encode("ascii")
        assert 0 < len(key) <= NAME_WIDTH
        for r in probe_sequence(name, record_count):
            if r < 1:
                raise SystemExit("%s hashes below record 1" % name)
            if r not in used:
                break
        else:
            raise SystemExit("no free record for %s" % name)
        used.add(r)
        record = records[r - 1]
        record[0:NAME_WIDTH] = key.ljust(NAME_WIDTH, b" ")
        record[FLAGS_OFFSET] = 0x00  # no mail waiting
        print("  user %-12s record %d" % (name, r))
    return b"".join(bytes(r) for r in records)


# --- FidoNet stored message --------------------------------------------------

PRIVATE = 0x0001
KILL_SENT = 0x0080
LOCAL = 0x0100


def header_text(text, width):
    data = text.encode("latin-1")
    assert len(data) < width
    return data + b"\0" * (width - len(data))


def stored_message(sender, to, subject, date, orig, dest, attribute, lines):
    """A 190-byte FTS-0001 header, the text with CR line ends and a NUL."""
    (orig_zone, orig_net, orig_node) = orig
    (dest_zone, dest_net, dest_node) = dest
    header = (header_text(sender, 36) + header_text(to, 36)
              + header_text(subject, 72) + header_text(date, 20)
              + struct.pack("<13H",
                            0,          # times read
                            dest_node, orig_node,
                            0,          # cost
                            orig_net, dest_net,
                            dest_zone, orig_zone,
                            0, 0,       # destination point, origin point
                            0,          # reply to
                            attribute,
                            0))         # next reply
    assert len(header) == 190
    text = b"".join(line.encode("latin-1") + b"\r" for line in lines)
    return header + text + b"\0"


OWN = (2, 250, 10)

ECHO_WELCOME = stored_message(
    "Bob Brown", "All", "Welcome to the echo", "05 Mar 95  14:22:07",
    (2, 250, 20), OWN, 0,
    ["\x01MSGID: 2:250/20 5f3a1c00",
     "Hello everybody,",
     "",
     "this is the first message in our new echo. Tell us who you are and "
     "what you run; long lines like this one are wrapped by the board.",
     "",
     "Bob",
     "",
     "--- GoldED 2.50",
     " * Origin: Brown's Place, Anytown (2:250/20)",
     "SEEN-BY: 250/10 20",
     "\x01PATH: 250/20"])

ECHO_REPLY = stored_message(
    "Mary Jones of Acme BBS", "John Smith", "Re: Welcome to the echo",
    "Tue  7 Mar 95 09:15", (2, 250, 30), OWN, 0,
    ["\x01MSGID: 2:250/30 00c0ffee",
     "\x01REPLY: 2:250/20 5f3a1c00",
     "Hi John,",
     "",
     "welcome aboard. See you at the meeting.",
     "",
     "--- RemoteAccess 2.02",
     " * Origin: Acme BBS (2:250/30)",
     "SEEN-BY: 250/10 20 30",
     "\x01PATH: 250/30"])

NETMAIL_FOR_SYSOP = stored_message(
    "Tom Gray", "Jane Doe", "Nodelist segment", "09 Mar 95  21:05:44",
    (2, 251, 5), OWN, PRIVATE | KILL_SENT,
    ["\x01INTL 2:250/10 2:251/5",
     "\x01MSGID: 2:251/5 1234abcd",
     "Hi Jane,",
     "",
     "the new segment for net 250 is on my board. Please freq it.",
     "",
     "Tom"])

# The tosser keeps its high-water mark in 1.msg of an echo area: a header
# with nothing in it. It is not a message.
TOSSER_HIGH_WATER = b"\0" * 190 + b"\0"

# In the order in which they joined the board. With 31 records JANE DOE
# hashes to record 7, which BOB WHITE already holds, so her record is the
# second of her probe sequence: the sample exercises the probe step.
USERS = ["BOB WHITE", "JANE DOE", "JOHN SMITH", "MARY JONES", "ALICE GREEN"]
USERS_RECORDS = 31


def write(base, name, data):
    path = os.path.join(base, *name.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print("  %-20s %6d bytes" % (name, len(data)))


def main():
    base = os.path.dirname(os.path.abspath(__file__))
    if len(sys.argv) > 1:
        base = sys.argv[1]
    print("Sample board in %s" % base)
    write(base, "board/echo.msg", empty_messages_file())
    write(base, "board/netmail.msg", empty_messages_file())
    write(base, "board/users", users_file(USERS, USERS_RECORDS))
    write(base, "fido/echo/1.msg", TOSSER_HIGH_WATER)
    write(base, "fido/echo/2.msg", ECHO_WELCOME)
    write(base, "fido/echo/3.msg", ECHO_REPLY)
    write(base, "fido/netmail/2.msg", NETMAIL_FOR_SYSOP)


if __name__ == "__main__":
    main()
