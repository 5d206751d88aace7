#!/usr/bin/env python3
"""Checks that the source folders include each other only downwards, in the order below, so
that no two folders include each other and the conversion core never reaches up to a front end.

    include_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

# Lowest first: a folder may include its own headers and those of the folders before it.
LAYERS = ["codepage", "platform", "util", "decode", "mime", "convert", "settings", "cli", "plugin"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)


def main():
    root = pathlib.Path(sys.argv[1])
    problems = []
    for folder in LAYERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".inc", ".rc"):
                continue
            for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                if target == folder:
                    continue
                if target not in LAYERS or LAYERS.index(target) > LAYERS.index(folder):
                    problems.append(f"{path.relative_to(root)} includes {target}/ (above {folder}/)")
    for problem in problems:
        print(problem)
    print(f"{len(problems)} upward includes among {', '.join(LAYERS)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
