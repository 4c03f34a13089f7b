#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (run from the source root: python3 fuzz/seeds.py).

Each seed is a small input that reaches one path of its reader; the fuzzer grows from them.
"""
import os
import struct

ROOT = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(ROOT, "..", "tests", "fixtures")


def put(target, name, data):
    d = os.path.join(ROOT, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def fixture(*parts):
    with open(os.path.join(FIX, *parts), "rb") as f:
        return f.read()


def crlf(lines):
    return b"".join(l + b"\r\n" for l in lines)


# Board capture: heading, a line, then messages cut at "Date:" lines.
def board_message(number, to, conf, body, echo=b""):
    return [
        b"Date: 02-27-91 (19:42)              Number: " + number + echo,
        b"  To: " + to.ljust(30) + b"Refer#: 4101",
        b"From: SAM SENDER                      Read: YES",
        b"Subj: HELLO                         Status: RECEIVER ONLY",
        b"Conf: " + conf + b"                Read Type: GENERAL (+)",
        b"",
    ] + body + [b""]


head = [b"   THE TEST BOARD       02-28-91", b"   Message capture", b""]
put("board_capture", "fixture.cap", fixture("brdpack", "MYBOARD.CAP"))
put("board_capture", "one.cap", crlf(head + board_message(b"1", b"JOHN DOE", b"MAIN (0)", [b"Hi"])))
put("board_capture", "conferences.cap", crlf(
    head + board_message(b"1", b"ALL", b"MAIN (0)", [b"a"])
    + board_message(b"2", b"ALL", b"SUPPORT (300)", [b"b"], b"  (Echo)")
    + board_message(b"3", b"ALL", b"MAIN (0)", [b"c"])
    + board_message(b"4", b"ALL", b"NEG (-5)", [b""])))
put("board_capture", "long.cap", crlf(
    head + board_message(b"9", b"ALL", b"MAIN (0)", [b"x" * 100] + [b"line %d" % i for i in range(200)])))
put("board_capture", "nomessage.cap", crlf(head + [b"no dates here"]))
put("board_capture", "cut.cap", crlf(head + [b"Date: 02-27-91 (19:42)              Number: 1"]) + b"\x1a")

# Door capture: four opening lines, area lines, messages closed by a 0xFF line.
open4 = [b"Mail door capture for JOHN DOE", b"Date: 01-15-93  22:10", b"Board: Test BBS", b"-" * 78]


def door_message(to, body):
    return [
        b"Date: 01-14-93 (21:05)              Number: 1201",
        b"  To: " + to.ljust(30) + b"Refer: 1199",
        b"From: MARY SMITH                      Read: YES",
        b"Subj: Meeting                       Status: RECEIVER ONLY",
        b"-" * 78,
    ] + body + [b"\xff"]


put("door_capture", "fixture.txt", fixture("dorpack", "MYDOOR.TXT"))
put("door_capture", "one.txt", crlf(open4 + [b"** Mail Area: Main Board", b"-" * 78]
                                   + door_message(b"JOHN DOE", [b"Hi"])))
put("door_capture", "before_area.txt", crlf(open4 + door_message(b"ALL", [b"x"])
                                           + [b" ** Messages Captured: 1"]))
put("door_capture", "areas.txt", crlf(open4 + [b"** Mail Area: A%d" % i for i in range(3)]
                                     + door_message(b"ALL", [b"y" * 120] + [b""] * 130)))
put("door_capture", "many_areas.txt", crlf(open4 + sum(([b"** Mail Area: %d" % i, b"-"] for i in range(258)), [])))
# The same failure within 4 KiB, the door capture target's longest input: bare LF line ends.
put("door_capture", "areas_over_limit.txt",
    b"Mail for JOHN DOE\r\nDate: 01-15-93  10:30pm\r\nBoard: Areas\r\n----\r\n"
    + b"** Mail Area:\n\n" * 257)
put("door_capture", "raw_bytes.txt", b"a\rb\nc\x00d\n\x1a\n\xff\n\xff\r\n")


# KESTRL.CFG: user name at 11, directories at 497 and 561, removeWork at 841.
def config(name, packet, reply, remove, length=843):
    b = bytearray(max(length, 843))
    b[11:11 + len(name)] = name
    b[497:497 + len(packet)] = packet
    b[561:561 + len(reply)] = reply
    b[841:843] = struct.pack("<h", remove)
    return bytes(b[:length])


put("config", "full.cfg", config(b"JOHN DOE", b"C:\\MAIL", b"C:\\REPLY", 1))
put("config", "short.cfg", config(b"JOHN DOE", b"", b"", 0, 500))
put("config", "posix.cfg", config(b"A" * 26, b"/home/me/mail dir", b"A:", -1))
put("config", "unended.cfg", b"\xff" * 900)
put("config", "empty.cfg", b"")

# A whole BRDPACK conversion: the argument, NUL, the 843 bytes of KESTRL.CFG, the capture.
for name, arg, packet, user in [("plain", b"MYBOARD", b"C:\\MAIL", b"JOHN DOE"),
                                ("posix", b"myboard.txt", b"/home/me/mail", b"A" * 30),
                                ("drive", b"D:\\CAP\\X", b"", b"")]:
    put("board_run", name + ".in", arg + b"\0" + config(user, packet, b"", 0) + crlf(
        head + board_message(b"1", b"JOHN DOE", b"MAIN (0)", [b"Hi"])
        + board_message(b"2", b"ALL", b"SUPPORT (300)", [b"b"], b"  (Echo)")))

# CONTROL.DAT: ten lines, the count, then number and name per conference.
ten = [b"BOARD", b"City", b"Phone", b"Sysop", b"00000,FOO", b"01-01-91", b"JOHN DOE", b"", b"0", b"0"]
put("control", "board.dat", fixture("brdpost", "CONTROL.DAT"))
put("control", "door.dat", fixture("dorpost", "CONTROL.DAT"))
put("control", "fewer.dat", crlf(ten + [b"5", b"0", b"MAIN BOARD"]))
put("control", "many.dat", crlf(ten + [b"300"] + sum(([b"%d" % i, b"C%d" % i] for i in range(300)), [])))
put("control", "negative.dat", crlf(ten + [b"-3", b"1", b"X"]) + b"\x1aafter")
put("control", "long_line.dat", crlf([b"L" * 200] + ten + [b"1", b"7", b"N" * 40]))


# Reply inputs: switches (bit 0 echo, bits 1-3 the body area), CONTROL.DAT length,
# CONTROL.DAT, message file.
def reply_input(echo, control, messages, area=0):
    return bytes([(1 if echo else 0) | area << 1]) + struct.pack("<H", len(control)) + control + messages


def header(status, to, subject, blocks, conference, high=0x20):
    h = bytearray(b" " * 128)
    h[0] = ord(status)
    h[21:21 + len(to)] = to
    h[71:71 + len(subject)] = subject
    h[116:122] = (b"%d" % blocks).ljust(6)
    h[122] = 0xE1
    h[123] = conference
    h[124] = high
    return bytes(h)


def reply(status, to, subject, conference, body, high=0x20):
    blocks = (len(body) + 127) // 128
    return header(status, to, subject, blocks + 1, conference, high) + body.ljust(blocks * 128)


block0 = b"FOO".ljust(128)
ctl = crlf(ten + [b"3", b"0", b"MAIN BOARD", b"2", b"Main Board", b"44", b"SUPPORT"])
hostile = reply(b"*", b"ALL", b"Quote", 0,
                b"quoted:\xe3***EOM***\xe3E\xe3SYSOP\xe3Hi\xe3\xe3\x15S\xe3\x15A\xe3done")
for target, fixdir, name in (("board_reply", "brdpost", "MYBOARD"), ("door_reply", "dorpost", "MYDOOR")):
    fctl = fixture(fixdir, "CONTROL.DAT")
    fmsg = fixture(fixdir, name + ".MSG")
    put(target, "fixture", reply_input(False, fctl, fmsg))
    put(target, "fixture_echo", reply_input(True, fctl, fmsg))
    put(target, "replies", reply_input(True, ctl, block0
        + reply(b"*", b"SYSOP", b"Test", 0, b"Hello\xe3World")
        + reply(b" ", b"ALL", b"Hi", 2, b"\xe3\xe3Yes\xe3\xe3\xe3")
        + reply(b"-", b"A" * 25, b"B" * 25, 44, b"")
        + reply(b"+", b"X\x00Y", b"", 255, b"a\nb\rc\x00d")))
    put(target, "hostile_body", reply_input(True, ctl, block0 + hostile))
    put(target, "odd_counts", reply_input(False, ctl, block0
        + header(b" ", b"ZERO", b"", 0, 0) + header(b" ", b"NEG", b"", -4, 1)
        + header(b" ", b"HUGE", b"", 999999, 1) + b"short body"))
    put(target, "empty", reply_input(False, b"", b""))
    # Bodies longer than a body area of 17 bytes, read in pieces; board conference 300 written
    # as 44 in both layouts.
    put(target, "long_bodies", reply_input(True, crlf(ten + [b"2", b"0", b"MAIN BOARD", b"300", b"NEWS"]),
        block0
        + reply(b" ", b"ALL", b"Long", 44, b"x\xe3***E" + b"\r" * 40 + b"OM***\xe3" + b" " * 60 + b"\xe3Z")
        + reply(b" ", b"ALL", b"Nul", 44, b"a" * 30 + b"\x15S" + b"a" * 30 + b"\x00" + b"b" * 30, 0x01)
        + reply(b" ", b"ALL", b"Blanks", 1, b" \xe3" * 40)
        + header(b" ", b"CUT", b"", 999999, 0, 0x00) + b"cut" * 20 + b"  ", area=4))

# A whole BRDPOST run: the argument, NUL, the 843 bytes of KESTRL.CFG, a reply input.
bctl = fixture("brdpost", "CONTROL.DAT")
bmsg = fixture("brdpost", "MYBOARD.MSG")
for name, arg, packet, replies, remove, echo, messages in [
        ("fixture", b"MYBOARD", b"C:\\MAIL", b"C:\\REPLY", 1, False, bmsg),
        ("echo_kept_work", b"myboard", b"C:\\MAIL", b"C:\\REPLY", 0, True, bmsg),
        ("posix_dirs", b"MyBoard", b"/home/me/mail", b"/home/me/reply", 1, False, bmsg),
        ("one_dir_no_drive", b"x", b"", b"", 0, True, block0 + hostile),
        ("own_extension", b"board.pkt", b"C:\\MAIL", b"D:\\REPLY", 0, False, bmsg)]:
    put("reply_run", name, arg + b"\0" + config(b"JOHN DOE", packet, replies, remove)
        + reply_input(echo, bctl, messages))


# Paths: argument, NUL, configured directory, NUL, default extension.
for i, (arg, d, ext) in enumerate([
        (b"foo", b"C:\\MAIL", b".QWK"), (b"A:FOO.REP", b"C:\\MAIL\\", b".REP"),
        (b"\\DIR\\sub\\verylongname.tx", b"/home/me/mail", b".CAP"),
        (b"..", b"", b".ZIP"), (b"  x*.?a?", b"Z:", b".TXT"),
        (b"a/b\\c:d.e.f", b"relative\\dir", b""), (b"*" * 40 + b"a", b"b" * 63, b".QWK")]):
    put("paths", "case%d" % i, arg + b"\0" + d + b"\0" + ext)


# Zip archives: Info-ZIP style archives, with comments, zip64 records, data in front, damage.
def zip_bytes(members, **kw):
    import io
    import zipfile
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", **kw) as z:
        for name, data in members:  # a fixed time, so that the seeds stay the same
            info = zipfile.ZipInfo(name, date_time=(2025, 6, 15, 12, 0, 0))
            z.writestr(info, data, compress_type=kw.get("compression", zipfile.ZIP_STORED))
    return b.getvalue()


plain = zip_bytes([("MYDOOR.TXT", b"capture\r\n" * 20), ("dir/", b""), ("dir/a", b"a")])
put("zip_directory", "plain.zip", plain)
put("zip_directory", "deflated.zip", zip_bytes([("M.TXT", b"x" * 500)], compression=8))
put("zip_directory", "prefixed.zip", b"S" * 100 + plain)
put("zip_directory", "cut.zip", plain[: len(plain) // 2])
put("zip_directory", "empty.zip", b"PK\x05\x06" + b"\0" * 18)
with_comment = bytearray(plain)
with_comment[-2:] = struct.pack("<H", 5)
put("zip_directory", "comment.zip", bytes(with_comment) + b"hello")
z64 = bytearray(zip_bytes([("Z", b"z")], allowZip64=True))
put("zip_directory", "entries_ffff.zip", bytes(z64[:-12]) + b"\xff\xff\xff\xff" + bytes(z64[-8:]))


# PKUNZIP's plans: limit (KiB), count of wanted names, then [flags][length][name][size].
def plan(limit_kib, wanted, members):
    out = struct.pack("<HB", limit_kib, len(wanted))
    for w in wanted:
        out += bytes([0, len(w)]) + w + b"\0\0"
    for name, kind, encrypted, shift, size in members:
        out += bytes([kind | (4 if encrypted else 0) | shift << 3, len(name)]) + name
        out += struct.pack("<H", size)
    return out


REG, DIR, LINK, OTHER = 0, 1, 2, 3
put("unzip_plan", "whole.bin", plan(1024, [], [
    (b"MYDOOR.TXT", REG, False, 0, 900), (b"dir/", DIR, False, 0, 0), (b"ln", LINK, False, 0, 4),
    (b"../x", REG, False, 0, 3), (b"sub\\CONTROL.DAT", REG, False, 0, 7), (b"..", REG, False, 0, 1)]))
put("unzip_plan", "named.bin", plan(64, [b"control.dat", b"MESSAGES.DAT"], [
    (b"CONTROL.DAT", LINK, False, 0, 11), (b"control.dat", REG, False, 0, 50),
    (b"a/CONTROL.DAT", REG, False, 0, 60), (b"MESSAGES.DAT", REG, False, 10, 40),
    (b"Control.Dat", REG, False, 0, 70)]))
put("unzip_plan", "missing.bin", plan(64, [b"NOPE"], [(b"NOPE", DIR, False, 0, 0)]))
put("unzip_plan", "bomb.bin", plan(256, [], [(b"A", REG, False, 0, 5), (b"B", REG, False, 30, 1)]))
put("unzip_plan", "huge.bin", plan(65535, [], [(b"A", REG, False, 31, 0), (b"B", REG, False, 31, 0)]))
put("unzip_plan", "encrypted.bin", plan(64, [b"x"], [(b"x", REG, True, 0, 5), (b"y", REG, True, 0, 5)]))
put("unzip_plan", "odd_names.bin", plan(64, [b"-x"], [
    (b"-x", REG, False, 0, 1), (b"a*b", REG, False, 0, 1), (b"\x81ber", REG, False, 0, 1),
    (b"n\0ul", REG, False, 0, 1), (b"L" * 255, REG, False, 0, 1), (b"", REG, False, 0, 1)]))


# The zip module's round trip: [name length - 1 | log2 repeats << 4][name][length][bytes].
def round_trip(members):
    out = b""
    for name, repeat_log, piece in members:
        out += bytes([(len(name) - 1) | repeat_log << 4]) + name + bytes([len(piece)]) + piece
    return out


put("zip_round_trip", "packet.bin", round_trip([
    (b"MESSAGES.DAT", 12, b"Line of a message\r\n"), (b"CONTROL.DAT", 0, b"KESTREL\r\nJOHN DOE\r\n"),
    (b"PERSONAL.NDX", 0, b""), (b"R.BIN", 0, bytes(range(0, 256, 7)))]))
put("zip_round_trip", "one.bin", round_trip([(b"A", 0, b"a")]))
put("zip_round_trip", "slash.bin", round_trip([(b"DIR/", 0, b"x")]))

# The zip module's extraction: archives of stored and deflated members, damaged and lying ones.
extract = zip_bytes([("MYDOOR.TXT", b"capture\r\n" * 200), ("B.TXT", b"b" * 10)], compression=8)
put("zip_extract", "deflated.zip", extract)
put("zip_extract", "stored.zip", plain)
damaged = bytearray(extract)
damaged[40] ^= 0x5A
put("zip_extract", "damaged.zip", bytes(damaged))
lying = bytearray(extract)
at = lying.index(b"PK\x01\x02")
lying[at + 24:at + 28] = struct.pack("<I", 100)  # states fewer bytes than it holds
put("zip_extract", "lying.zip", bytes(lying))

# The zip module's unpacking into a directory: [flags (see the target)][archive].
put("zip_unpack", "all.bin", b"\0" + extract)
put("zip_unpack", "wanted.bin", bytes([1 | 2 | 4]) + zip_bytes(
    [("CONTROL.DAT", b"KESTREL\r\n"), ("sub/MESSAGES.DAT", b"m" * 300), ("control.dat", b"c")],
    compression=8))
put("zip_unpack", "hostile.bin", bytes([8]) + zip_bytes(
    [("../A", b"a"), ("/B", b"b"), ("C:\\C", b"c"), ("a", b"again"), (".HIDDEN", b"h"),
     ("dir/", b"")]))
put("zip_unpack", "damaged.bin", b"\0" + bytes(damaged))
put("zip_unpack", "lying.bin", b"\0" + bytes(lying))
