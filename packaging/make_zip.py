#!/usr/bin/env python3
"""Packs an installed tree into a zip that is the same bytes wherever and whenever it is made.

Usage: make_zip.py TREE TOP_FOLDER OUTPUT.zip

Every file and folder below TREE goes into OUTPUT.zip below TOP_FOLDER/, in name order, dated
SOURCE_DATE_EPOCH (zip dates cannot go before 1980), with fixed permissions and no extra fields.
An archiver that takes files in the order the file system lists them, and their times, would make
a different zip on each machine.
"""
import os
import sys
import time
import zipfile

ZIP_EARLIEST = (1980, 1, 1, 0, 0, 0)


def release_date():
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    return max(time.gmtime(epoch)[:6], ZIP_EARLIEST)


def entries(tree):
    """(path in the zip relative to TREE, full path, is a folder) of every entry, in name order."""
    found = []
    for folder, subfolders, files in os.walk(tree):
        relative = os.path.relpath(folder, tree)
        for name in subfolders:
            found.append((os.path.normpath(os.path.join(relative, name)), os.path.join(folder, name), True))
        for name in files:
            found.append((os.path.normpath(os.path.join(relative, name)), os.path.join(folder, name), False))
    return sorted(found, key=lambda entry: entry[0].replace(os.sep, "/"))


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    tree, top, output = argv[1:]
    date = release_date()
    with zipfile.ZipFile(output, "w") as archive:
        for name, path, is_folder in [(".", tree, True)] + entries(tree):
            arcname = top + "/" if name == "." else top + "/" + name.replace(os.sep, "/") + ("/" if is_folder else "")
            info = zipfile.ZipInfo(arcname, date_time=date)
            info.create_system = 3  # Unix, so that the permissions below are read
            if is_folder:
                info.external_attr = (0o40755 << 16) | 0x10  # folder, and the MS-DOS folder flag
                archive.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as source:
                    archive.writestr(info, source.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
