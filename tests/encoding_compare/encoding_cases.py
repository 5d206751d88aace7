#!/usr/bin/env python3
"""The cases of encoding_compare_test, and the comparison of two decodings of them.

  encoding_cases.py generate ENCODINGS_JSON SEED CASES SUMMARY
  encoding_cases.py compare CASES SUMMARY OURS THEIRS

A case file is a series of records:
  'L' u8 n, n bytes                       a label to look up
  'D' u8 n, name; u32 len, input; u32 k, k x u32 cut
                                          one input, decoded in pieces cut at those offsets
  'B' u8 n, name; u8 size; u32 count; count x size bytes
                                          `count` inputs of `size` bytes, each decoded whole
(integers little-endian; a name is an encoding's name, which is also one of its labels).
A decoder writes for each label or input, in order: u32 len, then the encoding's name (empty
for an unknown label) or the UTF-8 decoded. No byte order mark is looked for.

The cases: every label of the Encoding Standard, in other cases and with whitespace around, and
labels that are none; every byte in every encoding; every two-byte sequence in each encoding
that is not single-byte; for ISO-2022-JP every pair after each escape sequence and every two
bytes after an ESC; every JIS X 0212 triple of EUC-JP; every four-byte sequence of gb18030's
form (a sample for GBK, which shares its decoder) and every three bytes it can begin with; every
three-byte sequence of UTF-8 from 0xE0 to 0xEF and four-byte ones around the lead bytes 0xF0 to
0xF4; UTF-16 surrogate pairs in both byte orders, densely; and for every encoding a seeded random
sample of longer texts, mixing valid and invalid sequences (and escapes for ISO-2022-JP), each
decoded whole and cut into pieces at random points (some at every byte).
"""

import collections
import itertools
import json
import random
import struct
import sys

SINGLE_BYTE_EXTRA = ["x-user-defined"]
MULTI_BYTE = ["UTF-8", "GBK", "gb18030", "Big5", "EUC-JP", "ISO-2022-JP", "Shift_JIS", "EUC-KR", "replacement",
              "UTF-16BE", "UTF-16LE"]
WHITESPACE = ["\t", "\n", "\f", "\r", " "]


class Cases:
    def __init__(self):
        self.parts = []
        self.counts = collections.Counter()
        self.sequence = []  # (encoding or "labels", number of outputs), in order

    def _count(self, key, n):
        self.counts[key] += n
        if self.sequence and self.sequence[-1][0] == key:
            self.sequence[-1][1] += n
        else:
            self.sequence.append([key, n])

    def label(self, label):
        b = label.encode("latin-1")
        self.parts.append(b"L" + struct.pack("<B", len(b)) + b)
        self._count("labels", 1)

    def decode(self, name, data, cuts=()):
        n = name.encode()
        self.parts.append(b"D" + struct.pack("<B", len(n)) + n + struct.pack("<I", len(data)) + bytes(data) +
                          struct.pack("<I", len(cuts)) + b"".join(struct.pack("<I", c) for c in cuts))
        self._count(name, 1)

    def batch(self, name, size, inputs):
        """inputs: bytes objects of `size` bytes each."""
        joined = b"".join(inputs)
        count = len(joined) // size
        assert count * size == len(joined)
        n = name.encode()
        self.parts.append(b"B" + struct.pack("<B", len(n)) + n + struct.pack("<BI", size, count) + joined)
        self._count(name, count)

    def write(self, path):
        with open(path, "wb") as f:
            f.write(b"".join(self.parts))


def every(*choices):
    """bytes for every combination of the given byte choices."""
    return [bytes(t) for t in itertools.product(*choices)]


ALL = range(256)


def exhaustive(cases, single_byte):
    for name in single_byte + MULTI_BYTE:
        cases.batch(name, 1, every(ALL))
    for name in MULTI_BYTE:
        cases.batch(name, 2, every(ALL, ALL))

    for escape in [b"\x1b(B", b"\x1b(J", b"\x1b(I", b"\x1b$@", b"\x1b$B"]:
        cases.batch("ISO-2022-JP", 5, [escape + pair for pair in every(ALL, ALL)])
    cases.batch("ISO-2022-JP", 3, every([0x1B], ALL, ALL))
    cases.batch("ISO-2022-JP", 4, every([0x1B], [0x24, 0x28], ALL, ALL))

    cases.batch("EUC-JP", 3, every([0x8F], ALL, ALL))

    lead, digit = range(0x81, 0xFF), range(0x30, 0x3A)
    cases.batch("gb18030", 4, every(lead, digit, lead, digit))
    cases.batch("gb18030", 3, every(lead, digit, ALL))
    cases.batch("gb18030", 4, every([0x81, 0x84, 0x90, 0xE3, 0xFE], digit, lead, ALL))
    cases.batch("GBK", 4, every([0x81, 0x82, 0x84, 0x85, 0x8F, 0x90, 0xE3, 0xE4, 0xFD, 0xFE], digit, lead, digit))

    cases.batch("UTF-8", 3, every(range(0xE0, 0xF0), ALL, ALL))
    cases.batch("UTF-8", 3, every(range(0xF0, 0xF8), ALL, ALL))
    cases.batch("UTF-8", 4, every(range(0xF0, 0xF5), ALL, [0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0],
                                  [0x41, 0x80, 0xBF, 0xC0]))

    units_after = list(range(0xDC00, 0xE000, 3)) + [0xDFFF, 0x0041, 0x00E9, 0xD7FF, 0xD800, 0xDBFF, 0xE000, 0xFFFF]
    for name, order in [("UTF-16BE", ">H"), ("UTF-16LE", "<H")]:
        pack = struct.Struct(order).pack
        cases.batch(name, 4, [pack(a) + pack(b) for a in range(0xD800, 0xDC00) for b in units_after])
        cases.batch(name, 3, [pack(a) + bytes([b]) for a in range(0xD800, 0xDC00, 5) for b in ALL])
        cases.batch(name, 5, [pack(a) + pack(b) + bytes([0x41]) for a in range(0xD800, 0xDC00, 7)
                              for b in [0xDC00, 0x0041, 0xD800]])


# ---- random texts ----

WORD_BYTES = bytes(b"abcdefghijklmnopqrstuvwxyz0123456789 .,-\\~"[i % 42] for i in range(256))


class Texts:
    """Seeded random pieces of text: mostly well formed in their encoding, sometimes not."""

    def __init__(self, seed):
        self.r = random.Random(seed)
        self.rnd = self.r.random

    def below(self, n):
        return int(self.rnd() * n)

    def between(self, low, high):  # low <= x < high
        return low + int(self.rnd() * (high - low))

    def pick(self, *choices):
        return choices[int(self.rnd() * len(choices))]

    def cut_short(self, b, chance):
        return b[:1 + self.below(len(b) - 1)] if len(b) > 1 and self.rnd() < chance else b

    def token(self, name):
        roll = self.rnd()
        if roll < 0.15:
            return self.r.randbytes(1 + self.below(12)).translate(WORD_BYTES)
        if roll < 0.2:
            return bytes([self.below(0x20)])
        if roll < 0.3:
            return self.r.randbytes(1 + self.below(4))
        b = self.between
        if name == "UTF-8":
            cp = self.pick(b(0x80, 0x800), b(0x800, 0xD800), b(0xE000, 0x10000), b(0x10000, 0x110000))
            return self.cut_short(chr(cp).encode("utf-8"), 0.15)
        if name in ("GBK", "gb18030"):
            if self.rnd() < 0.4:
                first = self.pick(b(0x81, 0x85), b(0x90, 0xE4), b(0x81, 0xFF))
                text = bytes([first, b(0x30, 0x3A), b(0x81, 0xFF), b(0x30, 0x3A)])
            else:
                text = bytes([b(0x81, 0xFF), self.pick(b(0x40, 0x7F), b(0x80, 0xFF))])
            return self.cut_short(text, 0.1)
        if name == "Big5":
            return bytes([b(0x81, 0xFF), self.pick(b(0x40, 0x7F), b(0xA1, 0xFF), self.pick(0x62, 0x64, 0xA3, 0xA5))])
        if name == "EUC-JP":
            kind = self.rnd()
            if kind < 0.1:
                return bytes([0x8E, b(0xA1, 0xE0)])
            if kind < 0.3:
                return bytes([0x8F, b(0xA1, 0xFF), b(0xA1, 0xFF)])
            return bytes([b(0xA1, 0xFF), b(0xA1, 0xFF)])
        if name == "Shift_JIS":
            if self.rnd() < 0.1:
                return bytes([b(0xA1, 0xE0)])
            return bytes([self.pick(b(0x81, 0xA0), b(0xE0, 0xFD)), self.pick(b(0x40, 0x7F), b(0x80, 0xFD))])
        if name == "EUC-KR":
            return bytes([b(0x81, 0xFF), b(0x41, 0xFF)])
        if name == "ISO-2022-JP":
            kind = self.rnd()
            if kind < 0.35:
                return self.pick(b"\x1b(B", b"\x1b(J", b"\x1b(I", b"\x1b$@", b"\x1b$B", b"\x1b$B", b"\x1b$(D",
                                 b"\x1b$", b"\x1b(", b"\x1b", b"\x1b$A", b"\x1b(X", b"\x0e", b"\x0f")
            if kind < 0.85:
                return self.r.randbytes(2 * (1 + self.below(6))).translate(PAIR_BYTES)
            return bytes([b(0x80, 0x100)])
        if name in ("UTF-16BE", "UTF-16LE"):
            unit = self.pick(self.below(0x80), self.below(0x10000), b(0xD800, 0xDC00), b(0xDC00, 0xE000))
            return struct.pack(">H" if name == "UTF-16BE" else "<H", unit)
        return bytes(b(0x80, 0x100) for _ in range(1 + self.below(4)))  # single-byte, replacement


PAIR_BYTES = bytes(0x21 + i % 94 for i in range(256))  # bytes that pair in ISO-2022-JP


def random_texts(cases, names, seed):
    t = Texts(seed)
    for name in names:
        # The multibyte decoders hold state across bytes and pieces: they get most of the texts.
        for i in range(3000 if name in MULTI_BYTE else 500):
            size = t.pick(4, 16, 64, 256, 1024, 2048) if i % 10 == 0 else t.below(200)
            parts, length = [], 0
            while length < size:
                parts.append(t.token(name))
                length += len(parts[-1])
            text = b"".join(parts)
            cases.decode(name, text)
            if len(text) > 1:
                if i % 25 == 0 and len(text) <= 300:
                    cuts = list(range(1, len(text)))  # every byte alone
                else:
                    cuts = sorted(set(t.between(1, len(text)) for _ in range(1 + t.below(8))))
                cases.decode(name, text, cuts)


def label_cases(cases, groups, seed):
    r = random.Random(seed)
    labels = [label for g in groups for e in g["encodings"] for label in e["labels"]]
    names = [e["name"] for g in groups for e in g["encodings"]]
    for label in labels + names:
        cases.label(label)
        cases.label(label.upper())
        cases.label("".join(c.upper() if r.random() < 0.5 else c for c in label))
        cases.label(r.choice(WHITESPACE) + label + "".join(r.choice(WHITESPACE) for _ in range(r.randint(0, 3))))
        cases.label(label[:-1])
        cases.label(label + "x")
        cases.label(label.replace("-", "_"))
        cases.label("\x0b" + label)        # a vertical tab is no ASCII whitespace here
        cases.label(label + "\xa0")        # nor is a no-break space
        cases.label(label[:1] + " " + label[1:])
    for other in ["", " ", "\t\n\f\r ", "utf-7", "x-sjis", "shift-jis", "cp932", "windows-31j", "iso-2022-jp-2",
                  "euc-jis-2004", "latin1 ", "ut\xccf-8", "UTF-16\x00", "\x00utf-8",
                  "x" * 40, "utf-8" + " " * 40]:
        cases.label(other)


def generate(encodings_json, seed, cases_path, summary_path):
    with open(encodings_json, encoding="utf-8") as f:
        groups = json.load(f)
    names = [e["name"] for g in groups for e in g["encodings"]]
    single_byte = [n for n in names if n not in MULTI_BYTE]
    cases = Cases()
    label_cases(cases, groups, seed)
    exhaustive(cases, single_byte)
    random_texts(cases, names, seed)
    cases.write(cases_path)
    with open(summary_path, "w", encoding="utf-8") as f:
        json.dump({"seed": seed, "sequence": cases.sequence, "counts": cases.counts}, f)


def records(data):
    out, pos = [], 0
    while pos < len(data):
        (n,) = struct.unpack_from("<I", data, pos)
        out.append(data[pos + 4:pos + 4 + n])
        pos += 4 + n
    return out


def case_inputs(data):
    """(kind, encoding or None, input, cuts) for every output record, in order."""
    pos = 0
    while pos < len(data):
        kind = data[pos:pos + 1]
        pos += 1
        n = data[pos]
        text = data[pos + 1:pos + 1 + n]
        pos += 1 + n
        if kind == b"L":
            yield "label", None, text, ()
        elif kind == b"D":
            (length,) = struct.unpack_from("<I", data, pos)
            inp = data[pos + 4:pos + 4 + length]
            pos += 4 + length
            (k,) = struct.unpack_from("<I", data, pos)
            cuts = struct.unpack_from(f"<{k}I", data, pos + 4)
            pos += 4 + 4 * k
            yield "text", text.decode(), inp, cuts
        else:
            size = data[pos]
            (count,) = struct.unpack_from("<I", data, pos + 1)
            pos += 5
            for _ in range(count):
                yield "text", text.decode(), data[pos:pos + size], ()
                pos += size


def compare(cases_path, summary_path, ours_path, theirs_path):
    with open(summary_path, encoding="utf-8") as f:
        summary = json.load(f)
    with open(ours_path, "rb") as f:
        ours = f.read()
    with open(theirs_path, "rb") as f:
        theirs = f.read()
    total = sum(summary["counts"].values())
    differences = collections.Counter()
    if ours != theirs:
        with open(cases_path, "rb") as f:
            data = f.read()
        a, b = records(ours), records(theirs)
        if len(a) != total or len(b) != total:
            print(f"record counts differ: cases {total}, ours {len(a)}, encoding_rs {len(b)}")
            return 1
        shown = 0
        for (kind, name, inp, cuts), x, y in zip(case_inputs(data), a, b):
            if x == y:
                continue
            differences[name or "labels"] += 1
            if shown < 20:
                shown += 1
                print(f"DIFFERENCE {kind} {name or ''} input {inp.hex(' ')} cuts {list(cuts)}\n"
                      f"  ours        {x.hex(' ')}\n  encoding_rs {y.hex(' ')}")
    print(f"seed {summary['seed']}: compared with encoding_rs")
    for key in sorted(summary["counts"], key=lambda k: (k != "labels", k.lower())):
        print(f"  {key:16} {summary['counts'][key]:>9} inputs  differences {differences[key]}")
    print(f"  {'total':16} {total:>9} inputs  differences {sum(differences.values())}")
    return 1 if differences else 0


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "generate":
        generate(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
        return 0
    if len(sys.argv) == 6 and sys.argv[1] == "compare":
        return compare(*sys.argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
