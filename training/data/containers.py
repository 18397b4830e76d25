"""Reads the speech out of game resource containers.

flight-of-the-amazon-queen keeps its resources in one file, `queen.1c`:

    "QTBL" + a 5-byte version + 2 bytes + a big-endian 16-bit entry count,
    then per entry a 12-byte NUL-padded name, one byte (the bundle), and
    big-endian 32-bit offset and size; the entries' data follow.

Its spoken lines are the `.SB` entries (MPEG audio, 11.025 kHz), named
`<6 hex digits><speaker letter><take>.SB`: the letter is J for the hero and
P for whoever he talks to in that dialogue; the first two digits number the
dialogue file, so (P, first two digits) stands for one conversation partner.
"""

import os
import re
import struct

QUEEN_ENTRY = struct.Struct(">12sBII")
QUEEN_HEADER = 15
QUEEN_SPEECH = re.compile(r"([0-9A-F]{6})([A-Z])(\d*)\.SB$")


def queen_entries(data):
    """(name, offset, size) of every entry of a queen.1c file's bytes."""
    if data[:4] != b"QTBL" or len(data) < QUEEN_HEADER:
        raise ValueError("not a queen.1c resource file")
    count = struct.unpack(">H", data[13:15])[0]
    entries = []
    for i in range(count):
        start = QUEEN_HEADER + i * QUEEN_ENTRY.size
        name, _, offset, size = QUEEN_ENTRY.unpack_from(data, start)
        if offset + size > len(data):
            raise ValueError(f"entry {i} runs past the end of the file")
        entries.append((name.rstrip(b"\0").decode("latin-1"), offset, size))
    return entries


def extract_queen(container, out_dir):
    """Writes the spoken lines of a queen.1c file as <name>.mp3 into out_dir (once); returns their count."""
    with open(container, "rb") as f:
        data = f.read()
    os.makedirs(out_dir, exist_ok=True)
    count = 0
    for name, offset, size in queen_entries(data):
        if not QUEEN_SPEECH.match(name):
            continue
        path = os.path.join(out_dir, name[:-3] + ".mp3")
        if not os.path.exists(path):
            with open(path + ".tmp", "wb") as f:
                f.write(data[offset:offset + size])
            os.replace(path + ".tmp", path)
        count += 1
    return count


def queen_speaker(file_name):
    """Speaker of an extracted line: "J" (the hero) or "P" + the dialogue file's number."""
    m = QUEEN_SPEECH.match(os.path.splitext(file_name)[0] + ".SB")
    if not m:
        return None
    return m.group(2) if m.group(2) != "P" else "P" + m.group(1)[:2]
