#!/usr/bin/env python3
"""The layer order of the source tree, checked.

The order is read from the block of docs/architecture.md that follows the
line "Layer order (checked by tests/layers):".  It is one line of folder
names, lowest first, separated by "<"; folders of one rank are separated
by ",".  A folder may use folders of a lower rank and itself, never one of
its own rank or higher:

- an #include "folder/..." of a source file, test files included (tests
  may also include tests/support/);
- a library named zv_<folder> (or zv_testing for tests/) in the folder's
  CMakeLists.txt.

A folder's *_internal.h headers are its own: no other folder includes them.

Usage: check_layers.py [SOURCE_ROOT]      exit 0 clean, 1 with a list of faults
       check_layers.py --self-test        the check finds a planted upward include
"""
import os
import re
import sys
import tempfile

MARK = "Layer order (checked by tests/layers):"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)
PRIVATE_INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"/]*_internal\.h)"', re.M)
LIBRARY = re.compile(r"\bzv_([a-z_]+)\b")
SOURCE_SUFFIXES = (".cpp", ".h")


def read_order(root):
    path = os.path.join(root, "docs", "architecture.md")
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        if line.strip() == MARK:
            for rest in lines[i + 1:]:
                text = rest.strip().strip("`")
                if text and "<" in text:
                    ranks = {}
                    for rank, group in enumerate(text.split("<")):
                        for name in group.split(","):
                            ranks[name.strip()] = rank
                    return ranks
    raise SystemExit(f"{path}: no line after '{MARK}' gives the layer order")


def check(root):
    ranks = read_order(root)
    faults = []
    # Folders outside the order that may use everything: the test suites
    # and benchmarks sit above the program.
    top = max(ranks.values()) + 1
    for folder in ("tests", "bench"):
        ranks.setdefault(folder, top)
    for folder in sorted(os.listdir(root)):
        base = os.path.join(root, folder)
        if not os.path.isdir(base) or folder.startswith(".") or folder in ("build", "docs", "scripts", "cmake", "data"):
            continue
        if folder not in ranks:
            faults.append(f"{folder}/: a source folder that the layer order does not name")
            continue
        mine = ranks[folder]

        def allowed(used, is_test):
            if used == folder:
                return True
            if used == "tests" and is_test:
                return True
            if used == "testing":  # zv_testing, the tests' support library
                return is_test
            if used not in ranks:
                return True  # not one of ours (a system or outside library)
            return ranks[used] < mine

        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                is_test = "_test" in name or name.endswith("_fuzz.cpp") or folder in ("tests", "bench")
                if name.endswith(SOURCE_SUFFIXES):
                    with open(path, encoding="utf-8", errors="replace") as f:
                        text = f.read()
                    for m in INCLUDE.finditer(text):
                        used = m.group(1)
                        if used not in ranks and used != "tests":
                            continue
                        if not allowed(used, is_test):
                            line = text.count("\n", 0, m.start()) + 1
                            faults.append(f'{rel}:{line}: includes "{used}/...", which is not below {folder}/')
                    for m in PRIVATE_INCLUDE.finditer(text):
                        used, header = m.group(1), m.group(2)
                        if used != folder:
                            line = text.count("\n", 0, m.start()) + 1
                            faults.append(f'{rel}:{line}: includes "{used}/{header}", which is private to {used}/')
                elif name == "CMakeLists.txt":
                    with open(path, encoding="utf-8") as f:
                        text = f.read()
                    for m in LIBRARY.finditer(text):
                        used = m.group(1)
                        if used == "layer" or used == "testing":
                            continue
                        if not allowed(used, folder in ("tests", "bench")):
                            line = text.count("\n", 0, m.start()) + 1
                            faults.append(f"{rel}:{line}: links zv_{used}, which is not below {folder}/")
    return faults


def self_test():
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "docs", "architecture.md"), "w", encoding="utf-8") as f:
            f.write(f"{MARK}\n\n    util < xbase, term < app\n")
        for folder, name, text in [
            ("util", "a.h", '#include "util/b.h"\n'),
            ("xbase", "t.cpp", '#include "util/a.h"\n'),
            ("term", "c.cpp", '#include "xbase/t.h"\n'),  # same rank
            ("app", "r.h", '#include "term/c.h"\n#include "xbase/t.h"\n'),
            ("util", "d.cpp", '#include "app/r.h"\n'),  # upward
            ("xbase", "CMakeLists.txt", "zv_layer(xbase DEPS zv_util zv_app)\n"),  # upward link
            ("xbase", "t_test.cpp", '#include "tests/support/testing.h"\n'),
            ("xbase", "u.cpp", '#include "xbase/t_internal.h"\n'),
            ("app", "s.cpp", '#include "xbase/t_internal.h"\n'),  # another folder's private header
        ]:
            os.makedirs(os.path.join(root, folder), exist_ok=True)
            with open(os.path.join(root, folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        faults = check(root)
        expected = [
            'term/c.cpp:1: includes "xbase/...", which is not below term/',
            'util/d.cpp:1: includes "app/...", which is not below util/',
            "xbase/CMakeLists.txt:1: links zv_app, which is not below xbase/",
            'app/s.cpp:1: includes "xbase/t_internal.h", which is private to xbase/',
        ]
        if sorted(faults) != sorted(expected):
            print("self-test: expected\n  " + "\n  ".join(expected) + "\ngot\n  " + "\n  ".join(faults))
            return 1
    print("self-test: the planted upward include, link and private include were found")
    return 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} use(s) against the layer order of docs/architecture.md")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
