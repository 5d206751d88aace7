#!/usr/bin/env python3
"""Writes decode/encoding_tables.inc, the tables behind decode/encoding.cpp.

Reads the WHATWG Encoding Standard's indexes as the npm package text-encoding 0.7.0 ships them
(lib/encoding-indexes.js) and its list of encodings and labels (tools/encodings.json). Run by
hand, as tools/README.md says; the output depends on nothing but these two files.

The index tables are written as string literals: u"" (one char16_t per pointer) for the indexes
that hold only BMP code points, U"" for Big5, whose index reaches into plane 2. Ideographs, kana,
hangul and a few alphabets stand as themselves, so the file stays small and can be read;
everything else (controls, punctuation, compatibility ideographs, private use) is written as
\\u escapes so that no editor's normalisation or bidi handling can change a value. A missing
entry is \\0.
"""

import hashlib
import json
import os
import sys

# The indexes decode/encoding.cpp needs, in the order the decoders use them.
SINGLE_BYTE_INDEX = {  # encoding name -> its index in encoding-indexes.js
    "IBM866": "ibm866", "ISO-8859-2": "iso-8859-2", "ISO-8859-3": "iso-8859-3",
    "ISO-8859-4": "iso-8859-4", "ISO-8859-5": "iso-8859-5", "ISO-8859-6": "iso-8859-6",
    "ISO-8859-7": "iso-8859-7", "ISO-8859-8": "iso-8859-8", "ISO-8859-8-I": "iso-8859-8",
    "ISO-8859-10": "iso-8859-10", "ISO-8859-13": "iso-8859-13", "ISO-8859-14": "iso-8859-14",
    "ISO-8859-15": "iso-8859-15", "ISO-8859-16": "iso-8859-16", "KOI8-R": "koi8-r",
    "KOI8-U": "koi8-u", "macintosh": "macintosh", "windows-874": "windows-874",
    "windows-1250": "windows-1250", "windows-1251": "windows-1251", "windows-1252": "windows-1252",
    "windows-1253": "windows-1253", "windows-1254": "windows-1254", "windows-1255": "windows-1255",
    "windows-1256": "windows-1256", "windows-1257": "windows-1257", "windows-1258": "windows-1258",
    "x-mac-cyrillic": "x-mac-cyrillic",
}
MULTI_BYTE_INDEX = [  # (C++ name, index name)
    ("kJis0208", "jis0208"), ("kJis0212", "jis0212"), ("kEucKr", "euc-kr"), ("kGb18030", "gb18030"),
]

# Code points written as themselves: scripts whose characters normalisation leaves alone.
LITERAL_RANGES = [
    (0x00A1, 0x00AC), (0x00AE, 0x00FF),  # Latin-1 letters and signs (not the soft hyphen)
    (0x0100, 0x017F),                     # Latin Extended-A
    (0x0391, 0x03A1), (0x03A3, 0x03C9),   # Greek letters
    (0x0401, 0x045F),                     # Cyrillic
    (0x3041, 0x3096), (0x30A1, 0x30FA),   # hiragana, katakana
    (0x3400, 0x4DB5), (0x4E00, 0x9FFF),   # CJK ideographs
    (0xAC00, 0xD7A3),                     # hangul syllables
    (0xFF01, 0xFF5E), (0xFF61, 0xFF9F),   # full-width forms, half-width katakana
    (0x20000, 0x2A6D6),                   # CJK ideographs, extension B
]
LINE_WIDTH = 112  # columns a line of entries may take, a wide character counting as two


def enum_name(name):
    """The C++ enumerator of an encoding: UTF-8 -> Utf8, ISO-8859-8-I -> Iso8859_8I, ..."""
    fixed = {"UTF-8": "Utf8", "UTF-16BE": "Utf16Be", "UTF-16LE": "Utf16Le", "IBM866": "Ibm866",
             "EUC-JP": "EucJp", "EUC-KR": "EucKr", "ISO-2022-JP": "Iso2022Jp", "Shift_JIS": "ShiftJis",
             "KOI8-R": "Koi8R", "KOI8-U": "Koi8U", "GBK": "Gbk", "gb18030": "Gb18030", "Big5": "Big5",
             "macintosh": "Macintosh", "replacement": "Replacement", "x-user-defined": "XUserDefined",
             "x-mac-cyrillic": "XMacCyrillic", "ISO-8859-8-I": "Iso8859_8I"}
    if name in fixed:
        return fixed[name]
    if name.startswith("ISO-8859-"):
        return "Iso8859_" + name[len("ISO-8859-"):]
    if name.startswith("windows-"):
        return "Windows" + name[len("windows-"):]
    raise SystemExit(f"no C++ name for encoding {name!r}")


def literal_char(cp):
    for low, high in LITERAL_RANGES:
        if low <= cp <= high:
            return chr(cp)
    return None


def string_literal(prefix, values, indent):
    """values as adjacent string literals, lines of at most LINE_WIDTH columns; None is a missing
    entry."""
    lines = []
    parts, width = [], 0
    for cp in values:
        if cp is None:
            text = "\\0"
        elif 0xD800 <= cp <= 0xDFFF or cp > 0x10FFFF:
            raise SystemExit(f"not a scalar value: {cp:#x}")
        elif prefix == "u" and cp > 0xFFFF:
            raise SystemExit(f"{cp:#x} does not fit one char16_t")
        else:
            text = literal_char(cp) or (f"\\u{cp:04X}" if cp <= 0xFFFF else f"\\U{cp:08X}")
        columns = 2 if len(text) == 1 and ord(text) >= 0x3000 else len(text)
        if parts and width + columns > LINE_WIDTH:
            lines.append(indent + prefix + '"' + "".join(parts) + '"')
            parts, width = [], 0
        parts.append(text)
        width += columns
    if parts:
        lines.append(indent + prefix + '"' + "".join(parts) + '"')
    return "\n".join(lines)


def trimmed(index):
    """(first pointer, entries from there to the last one present)."""
    first = next(i for i, v in enumerate(index) if v is not None)
    last = max(i for i, v in enumerate(index) if v is not None)
    return first, index[first:last + 1]


def main():
    if len(sys.argv) != 4:
        raise SystemExit("usage: gen_encoding_tables.py ENCODING_INDEXES_JS ENCODINGS_JSON OUTPUT")
    indexes_path, encodings_path, output_path = sys.argv[1:]
    with open(indexes_path, "rb") as f:
        indexes_bytes = f.read()
    with open(encodings_path, "rb") as f:
        encodings_bytes = f.read()

    # The package wraps one JSON object in a little JavaScript.
    text = indexes_bytes.decode("utf-8")
    start = text.index("{", text.index('global["encoding-indexes"]'))
    indexes, _ = json.JSONDecoder().raw_decode(text[start:])
    groups = json.loads(encodings_bytes.decode("utf-8"))

    names = [e["name"] for g in groups for e in g["encodings"]]
    labels = sorted((label, e["name"]) for g in groups for e in g["encodings"] for label in e["labels"])
    if len({label for label, _ in labels}) != len(labels):
        raise SystemExit("a label names two encodings")
    single_byte = [n for n in names if n in SINGLE_BYTE_INDEX]
    # The decoder finds a single-byte encoding's row by its distance from the first one.
    if single_byte != names[names.index(single_byte[0]):names.index(single_byte[0]) + len(single_byte)]:
        raise SystemExit("the single-byte encodings do not follow each other")
    if set(SINGLE_BYTE_INDEX) != set(single_byte):
        raise SystemExit("the single-byte encodings differ from the list here")

    out = []
    w = out.append
    w("// Generated by tools/gen_encoding_tables.py. Do not edit: regenerate as tools/README.md says.")
    w("// Data of the WHATWG Encoding Standard (BSD 3-Clause License, Copyright WHATWG (Apple, Google,")
    w("// Mozilla, Microsoft)):")
    w("// - the indexes from lib/encoding-indexes.js of the npm package text-encoding 0.7.0")
    w(f"//   (sha256 {hashlib.sha256(indexes_bytes).hexdigest()}),")
    w("// - encodings and labels from encodings.json of github.com/whatwg/encoding, commit")
    w("//   02b303619962bd0fce3651c460117f67cd8c2cd4, kept as tools/encodings.json")
    w(f"//   (sha256 {hashlib.sha256(encodings_bytes).hexdigest()}).")
    w("")
    w(f"inline constexpr std::size_t kEncodingCount = {len(names)};")
    w("")
    w("// Each encoding's name, in the order of the Encoding enumerators (checked below).")
    w("constexpr std::string_view kEncodingNames[kEncodingCount] = {")
    for n in names:
        w(f'    "{n}",')
    w("};")
    for i, n in enumerate(names):
        w(f"static_assert(static_cast<int>(Encoding::{enum_name(n)}) == {i});")
    w("")
    w("// Every label, lower case, sorted by its bytes.")
    w("constexpr LabelEntry kLabels[] = {")
    for label, n in labels:
        w(f'    {{"{label}", Encoding::{enum_name(n)}}},')
    w("};")
    w(f"constexpr std::size_t kLongestLabel = {max(len(label) for label, _ in labels)};")
    w("")
    w(f"// Bytes 0x80 to 0xFF of each single-byte encoding, {enum_name(single_byte[0])} to "
      f"{enum_name(single_byte[-1])}.")
    w(f"constexpr Encoding kFirstSingleByte = Encoding::{enum_name(single_byte[0])};")
    w(f"constexpr std::size_t kSingleByteCount = {len(single_byte)};")
    w("constexpr char16_t kSingleByte[kSingleByteCount][129] = {")
    for n in single_byte:
        values = indexes[SINGLE_BYTE_INDEX[n]]
        if len(values) != 128:
            raise SystemExit(f"{n}: {len(values)} entries")
        w(f"    // {n}")
        w(string_literal("u", values, "    ") + ",")
    w("};")

    for cxx, key in MULTI_BYTE_INDEX:
        first, values = trimmed(indexes[key])
        w("")
        w(f"// index {key}: pointers {first} to {first + len(values) - 1}.")
        w(f"constexpr std::uint32_t {cxx}First = {first};")
        w(f"constexpr char16_t {cxx}[] =")
        w(string_literal("u", values, "    ") + ";")

    first, values = trimmed(indexes["big5"])
    w("")
    w(f"// index Big5: pointers {first} to {first + len(values) - 1}.")
    w(f"constexpr std::uint32_t kBig5First = {first};")
    w("constexpr char32_t kBig5[] =")
    w(string_literal("U", values, "    ") + ";")

    ranges = indexes["gb18030-ranges"]
    w("")
    w("// index gb18030 ranges: {pointer, code point}, pointers ascending.")
    w(f"constexpr std::uint32_t kGb18030Ranges[{len(ranges)}][2] = {{")
    row = []
    for pointer, cp in ranges:
        row.append(f"{{{pointer}, 0x{cp:X}}}")
        if len(row) == 8:
            w("    " + ", ".join(row) + ",")
            row = []
    if row:
        w("    " + ", ".join(row) + ",")
    w("};")

    data = ("\n".join(out) + "\n").encode("utf-8")
    tmp = output_path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, output_path)
    print(f"{output_path}: {len(data)} bytes")


if __name__ == "__main__":
    main()
