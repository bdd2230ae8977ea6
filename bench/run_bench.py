#!/usr/bin/env python3
"""Benchmarks of twimport and twexport at the formats' limits.

Generates synthetic boards, runs each scenario at a quarter, half and full
size, and reports wall time, peak memory and system calls beside a floor
measured in the same run on the same files:

  import  2,000 stored messages of 0.5 to 2 KB into an echo area;
          floor: cat every stored message into one file, then rm them
          (also with option C; and messages that declare UTF-8, half of them
          with accented letters and typographic quotes, without and with C)
  pack    a messages file of about 32,000 records whose oldest half is purged;
          floor: cp of the messages file
  export  2,000 native messages of one conference;
          floor: cat the messages file once and write 2,000 files of the
          same total size

Usage: bench/run_bench.py BUILD_DIR [--repeat N] [--scale F] [--sizes LIST]
                          [--scenarios LIST] [--markdown FILE]
"""

import argparse
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RECORD = 128
SIZES = [("quarter", 0.25), ("half", 0.5), ("full", 1.0)]


# ---------------------------------------------------------------- builders

def field_number(value, width):
    text = (" %d" % value) if value >= 0 else ("%d" % value)
    return text.ljust(width).encode()


def checkpoint(highest, first, next_free, last):
    rec = bytearray(b" " * RECORD)
    rec[0:8] = field_number(highest, 8)
    rec[67:74] = field_number(first, 7)
    rec[74:81] = field_number(next_free, 7)
    rec[81:88] = field_number(last, 7)
    rec[88:95] = field_number(0, 7)
    return bytes(rec)


def native_message(number, text):
    """An RBBS message as the board writes it: header record and text records."""
    body = text + b" " * ((-len(text)) % RECORD)
    count = 1 + len(body) // RECORD
    rec = bytearray(b" " * RECORD)
    rec[0:5] = (" %d" % number).ljust(5).encode()
    rec[5:36] = b"JOHN Q. PUBLIC".ljust(31)
    rec[36:58] = b"ALL".ljust(22)
    rec[58:66] = b"14:22:07"
    rec[67:75] = b"03-05-91"
    rec[75:100] = b"BENCHMARK TRAFFIC".ljust(25)
    rec[100:106] = b"^LSXJ^"
    rec[115] = 0xE1
    rec[116:120] = (" %d" % count).ljust(4).encode()
    rec[120:122] = b"\0\0"
    return bytes(rec) + body, count


ASCII_WORDS = b"the quick brown fox jumps over a lazy dog while mail flows in".split()
# The same words as UTF-8 mail writes them: accented letters, typographic
# quotes and dashes.
UTF8_WORDS = ("the qu\u00efck br\u00f6wn f\u00f2x jumps \u201cover\u201d a lazy "
              "d\u00f6g\u2019s while m\u00e2il \u2014 flows \u00een").encode().split()


def stored_message(rng, number, utf8=False):
    """utf8: the text declares UTF-8 (CHRS), and every odd-numbered message
    has UTF-8 names, subject and words; the others are plain ASCII."""
    accented = utf8 and number % 2 == 1
    header = bytearray(190)
    def text(offset, width, value):
        header[offset:offset + len(value)] = value
    text(0, 36, "Jos\u00e9 M\u00fcller".encode() if accented else b"Jane Roe")
    text(36, 36, b"All")
    text(72, 72, (b"Re: caf\xc3\xa9 traffic %d" if accented else b"Re: benchmark traffic %d")
         % number)
    text(144, 20, b"05 Mar 91  14:22:07")
    for offset, value in ((168, 20), (172, 250), (166, 10), (174, 250), (186, 0x0100)):
        header[offset:offset + 2] = value.to_bytes(2, "little")
    eol = b"\r" if number % 2 else b"\r\n"
    size = rng.randint(500, 2000)
    lines = [b"\x01MSGID: 2:250/20 %08x" % number, b"\x01PID: bench"]
    if utf8:
        lines.append(b"\x01CHRS: UTF-8 4")
    words = UTF8_WORDS if accented else ASCII_WORDS
    body = []
    length = 0
    while length < size:
        line = b" ".join(rng.choice(words) for _ in range(rng.randint(6, 12)))
        body.append(line)
        length += len(line) + len(eol)
    tail = [b"", b"--- bench", b" * Origin: Benchmark board (2:250/20)",
            b"SEEN-BY: 250/10 20 30", b"\x01PATH: 250/20"]
    return bytes(header) + eol.join(lines + body + tail) + eol + b"\0"


def write_config(directory, area_line):
    with open(os.path.join(directory, "bench.cfg"), "wb") as out:
        out.write(b"; benchmark board\nJOHN SYSOP\nJOHN SYSOP\n2:250/10\nBenchmark board\n")
        out.write(area_line + b"\n")


def make_import_board(directory, count, rng, options=b"", utf8=False):
    os.makedirs(os.path.join(directory, "fido", "echo"))
    os.makedirs(os.path.join(directory, "board"))
    with open(os.path.join(directory, "board", "echo.msg"), "wb") as out:
        out.write(checkpoint(0, 2, 2, 21) + b" " * RECORD * 20)
    for number in range(2, count + 2):
        with open(os.path.join(directory, "fido", "echo", "%d.msg" % number), "wb") as out:
            out.write(stored_message(rng, number, utf8))
    write_config(directory, b"ECHO,BOARD\\ECHO.MSG,,32000,FIDO\\ECHO," + options)


def make_pack_board(directory, records, rng):
    """About `records` records of four-record messages; keep the newest half."""
    os.makedirs(os.path.join(directory, "fido", "echo"))
    os.makedirs(os.path.join(directory, "board"))
    messages = (records - 1) // 4
    parts = []
    next_free = 2
    for number in range(1, messages + 1):
        data, count = native_message(number, b"x" * 300 + b"\xe3")
        parts.append(data)
        next_free += count
    last = next_free - 1
    with open(os.path.join(directory, "board", "echo.msg"), "wb") as out:
        out.write(checkpoint(messages, 2, next_free, last))
        out.write(b"".join(parts))
    with open(os.path.join(directory, "fido", "echo", "2.msg"), "wb") as out:
        out.write(stored_message(rng, 2))
    write_config(directory, b"ECHO,BOARD\\ECHO.MSG,,%d,FIDO\\ECHO," % (messages // 2))
    return messages


def make_export_board(directory, count, rng):
    os.makedirs(os.path.join(directory, "fido", "echo"))
    os.makedirs(os.path.join(directory, "board"))
    parts = []
    next_free = 2
    words = b"board callers write replies that leave for the network".split()
    for number in range(1, count + 1):
        lines = []
        size = rng.randint(500, 2000)
        length = 0
        while length < size:
            line = b" ".join(rng.choice(words) for _ in range(rng.randint(6, 12)))
            lines.append(line)
            length += len(line) + 1
        data, records = native_message(number, b"\xe3".join(lines) + b"\xe3")
        parts.append(data)
        next_free += records
    last = next_free + 19
    with open(os.path.join(directory, "board", "echo.msg"), "wb") as out:
        out.write(checkpoint(count, 2, next_free, last))
        out.write(b"".join(parts))
        out.write(b" " * RECORD * (last - next_free + 1))
    write_config(directory, b"ECHO,BOARD\\ECHO.MSG,,100,FIDO\\ECHO,")


def imported_message(number, author, subject, msgid, text):
    """An RBBS message as twimport writes it without option U: the import
    mark, the header-copy line, the MSGID line doubled, line-end groups."""
    header = bytearray(190)
    header[0:len(author)] = author
    header[36:39] = b"All"
    header[72:72 + len(subject)] = subject
    header[144:163] = b"05 Mar 91  14:22:07"
    body = b"\x01" + bytes(header) + b"\xe3"
    body += b"\x01\x01MSGID: 2:250/20 " + msgid + b"\xe3\x01\r\xe3"
    for line in text:
        body += line + b"\xe3\x01\r\xe3"
    data, count = native_message(number, body)
    rec = bytearray(data[:RECORD])
    rec[5:36] = author.upper().ljust(31)
    rec[63] = ord(";")
    rec[75:100] = subject.upper().ljust(25)
    return bytes(rec) + data[RECORD:], count


def make_reply_board(directory, count, rng, replies):
    """count imported messages of 300 to 1000 bytes, each with a MSGID, then
    count native posts under option I: each a reply to one of them
    (replies), else to All."""
    os.makedirs(os.path.join(directory, "fido", "echo"))
    os.makedirs(os.path.join(directory, "board"))
    parts = []
    next_free = 2
    words = b"board callers write replies that leave for the network".split()

    def lines(smallest, largest):
        text, length, size = [], 0, rng.randint(smallest, largest)
        while length < size:
            line = b" ".join(rng.choice(words) for _ in range(rng.randint(6, 12)))
            text.append(line)
            length += len(line) + 1
        return text

    for number in range(1, count + 1):
        data, records = imported_message(number, b"Author %d" % number, b"Topic %d" % number,
                                         b"%08x" % number, lines(300, 1000))
        parts.append(data)
        next_free += records
    for number in range(count + 1, 2 * count + 1):
        data, records = native_message(number, b"\xe3".join(lines(500, 2000)) + b"\xe3")
        rec = bytearray(data[:RECORD])
        topic = rng.randint(1, count)
        rec[36:58] = (b"AUTHOR %d" % topic if replies else b"ALL").ljust(22)
        rec[75:100] = (b"(R)TOPIC %d" % topic).ljust(25)
        parts.append(bytes(rec) + data[RECORD:])
        next_free += records
    last = next_free + 19
    with open(os.path.join(directory, "board", "echo.msg"), "wb") as out:
        out.write(checkpoint(2 * count, 2, next_free, last))
        out.write(b"".join(parts))
        out.write(b" " * RECORD * (last - next_free + 1))
    write_config(directory, b"ECHO,BOARD\\ECHO.MSG,,100,FIDO\\ECHO,I")


# ---------------------------------------------------------------- measuring

LAUNCHER = None  # tw_bench_run of the build directory


def run_measured(argv, cwd, shell=False):
    """Wall time (s), peak resident memory (KiB), exit code and processor
    time (s, user and system) of one command."""
    command = [LAUNCHER] + (["sh", "-c", argv] if shell else argv)
    proc = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, check=True)
    seconds, kib, code, cpu = proc.stderr.decode().split()[-4:]
    return float(seconds), int(kib), int(code), float(cpu)


def count_syscalls(argv, cwd, shell=False):
    """System calls of the command and its children, counted by strace."""
    strace = shutil.which("strace")
    if strace is None:
        return None
    with tempfile.NamedTemporaryFile(mode="r", suffix=".strace") as log:
        command = [strace, "-f", "-qq", "-o", log.name]
        command += ["sh", "-c", argv] if shell else argv
        subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        calls = 0
        for line in log:
            text = line.split(None, 1)[-1] if line[:1].isdigit() else line
            if text.startswith(("+++", "---")) or "resumed>" in text:
                continue
            calls += 1
        return calls


def measure(template, prepare, argv, shell, repeat):
    """Median wall time, peak memory, syscalls and median processor time over
    fresh copies of template."""
    times, peaks, cpus = [], [], []
    for _ in range(repeat):
        with tempfile.TemporaryDirectory() as work:
            board = os.path.join(work, "board")
            shutil.copytree(template, board)
            prepare(board)
            elapsed, peak, code, cpu = run_measured(argv, board, shell)
            if code not in (0, 2):
                raise SystemExit("%s failed with exit code %d" % (argv, code))
            times.append(elapsed)
            peaks.append(peak)
            cpus.append(cpu)
    with tempfile.TemporaryDirectory() as work:
        board = os.path.join(work, "board")
        shutil.copytree(template, board)
        prepare(board)
        calls = count_syscalls(argv, board, shell)
    return statistics.median(times), max(peaks), calls, statistics.median(cpus)


def nothing(_):
    pass


# The import scenarios: (key, name in the table, area options, UTF-8 mail).
IMPORTS = [("import", "import", b"", False),
           ("import-c", "import C", b"C", False),
           ("import-utf8", "import UTF-8", b"", True),
           ("import-utf8-c", "import UTF-8 C", b"C", True)]
# The export scenarios under option I: (key, name in the table, replies).
EXPORTS_I = [("export-i", "export I", False), ("export-i-replies", "export I replies", True)]
SCENARIOS = [key for key, _, _, _ in IMPORTS] + ["pack", "export"] + [k for k, _, _ in EXPORTS_I]


def scenario_rows(build, repeat, scale_full, sizes=None, scenarios=None):
    twimport = os.path.abspath(os.path.join(build, "twimport"))
    twexport = os.path.abspath(os.path.join(build, "twexport"))
    rows = []
    with tempfile.TemporaryDirectory() as root:
        for label, fraction in SIZES:
            if sizes and label not in sizes:
                continue
            count = max(1, int(2000 * fraction * scale_full))
            for key, name, options, utf8 in IMPORTS:
                if scenarios and key not in scenarios:
                    continue
                # Every import scenario of a size gets the same random draws.
                rng = random.Random(1991)
                template = os.path.join(root, key + "-" + label)
                make_import_board(template, count, rng, options, utf8)
                tool = measure(template, nothing, [twimport, "bench.cfg"], False, repeat)
                floor = measure(template, nothing,
                                "cat fido/echo/*.msg > board/copy && rm fido/echo/*.msg",
                                True, repeat)
                rows.append((name, label, count, tool, floor))
            for key, name, replies in EXPORTS_I:
                if scenarios and key not in scenarios:
                    continue
                # Both boards alike but for the posts' to names; half the
                # export's posts, behind as many imported messages.
                rng = random.Random(1991)
                template = os.path.join(root, key + "-" + label)
                posts = max(1, count // 2)
                make_reply_board(template, posts, rng, replies)
                tool = measure(template, nothing, [twexport, "bench.cfg"], False, repeat)
                floor = measure(template, nothing, "cp board/echo.msg board/copy", True, repeat)
                rows.append((name, label, posts, tool, floor))
            if scenarios and "pack" not in scenarios and "export" not in scenarios:
                continue
            # Pack and export draw on where the plain import board left off.
            rng = random.Random(1991)
            for number in range(2, count + 2):
                stored_message(rng, number)
            # pack
            template = os.path.join(root, "pack-" + label)
            records = max(64, int(32000 * fraction * scale_full))
            messages = make_pack_board(template, records, rng)
            tool = measure(template, nothing, [twimport, "bench.cfg"], False, repeat)
            floor = measure(template, nothing, "cp board/echo.msg board/copy", True, repeat)
            if not scenarios or "pack" in scenarios:
                rows.append(("pack", label, messages, tool, floor))
            if scenarios and "export" not in scenarios:
                continue
            # export
            template = os.path.join(root, "export-" + label)
            make_export_board(template, count, rng)
            tool = measure(template, nothing, [twexport, "bench.cfg"], False, repeat)
            with tempfile.TemporaryDirectory() as probe:
                shutil.copytree(template, os.path.join(probe, "b"))
                subprocess.run([twexport, "bench.cfg"], cwd=os.path.join(probe, "b"),
                               stdout=subprocess.DEVNULL)
                written = sum(os.path.getsize(os.path.join(probe, "b", "fido", "echo", n))
                              for n in os.listdir(os.path.join(probe, "b", "fido", "echo")))
            each = max(1, written // count)
            floor_tool = os.path.abspath(os.path.join(build, "tw_export_floor"))
            floor = measure(template, nothing,
                            [floor_tool, "board/echo.msg", "fido/echo", str(count), str(each)],
                            False, repeat)
            rows.append(("export", label, count, tool, floor))
    return rows


def render(rows):
    out = []
    out.append("| scenario | size | messages | time s | floor s | ratio | per message ms "
               "| peak KiB | floor peak KiB | syscalls | floor syscalls | cpu s |")
    out.append("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for name, label, count, tool, floor in rows:
        ratio = tool[0] / floor[0] if floor[0] > 0 else float("nan")
        out.append("| %s | %s | %d | %.3f | %.3f | %.2f | %.3f | %d | %d | %s | %s | %.3f |" % (
            name, label, count, tool[0], floor[0], ratio, 1000.0 * tool[0] / count,
            tool[1], floor[1], tool[2] if tool[2] is not None else "n/a",
            floor[2] if floor[2] is not None else "n/a", tool[3]))
    out.append("")
    out.append("Cost per message, relative to the quarter size:")
    out.append("")
    for name in ("import", "pack", "export"):
        mine = [r for r in rows if r[0] == name]
        if not mine:
            continue
        base = mine[0][3][0] / mine[0][2]
        cells = ", ".join("%s %.2f" % (r[1], (r[3][0] / r[2]) / base) for r in mine)
        out.append("- %s: %s" % (name, cells))
    return "\n".join(out)


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores, %s %s" % (cpu, os.cpu_count() or 0, platform.system(), platform.release())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build directory that holds twimport and twexport")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--scale", type=float, default=1.0,
                        help="scale every size (0.1 for a quick smoke run)")
    parser.add_argument("--sizes", help="comma-separated sizes to run (%s)"
                        % ",".join(label for label, _ in SIZES))
    parser.add_argument("--scenarios", help="comma-separated scenarios to run (%s)"
                        % ",".join(SCENARIOS))
    parser.add_argument("--markdown", help="also write the table to this file")
    args = parser.parse_args()
    global LAUNCHER
    LAUNCHER = os.path.abspath(os.path.join(args.build, "tw_bench_run"))
    sizes = args.sizes.split(",") if args.sizes else None
    scenarios = args.scenarios.split(",") if args.scenarios else None
    for key in scenarios or []:
        if key not in SCENARIOS:
            parser.error("unknown scenario %s" % key)
    rows = scenario_rows(args.build, args.repeat, args.scale, sizes, scenarios)
    table = render(rows)
    print("Machine: " + machine())
    print(table)
    if args.markdown:
        with open(args.markdown, "w") as out:
            out.write("Machine: %s\n\n%s\n" % (machine(), table))


if __name__ == "__main__":
    sys.exit(main())
