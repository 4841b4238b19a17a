#!/usr/bin/env python3
"""Fails when a source file includes a header from a folder above its own.

    check-layers.py <source root>     checks that the rules catch what they must, then the tree
    check-layers.py --self-test       only the first of the two

The layers are the table below, bottom first: a folder may include its own headers and those of
the folders in the rows below its row; folders in the same row may not include each other.
`testing/` serves tests only: test code may include it wherever it lives, production code never.
"""
import re
import sys
import tempfile
from pathlib import Path

LAYERS = [
    ["base", "assets"],  # shared helpers; what is compiled in
    ["fs", "signature"],  # the file-system layer; the panel's package signature (build machine)
    ["prefs"],  # the host's preferences
    ["install"],  # the install engine (its transaction calls the preference step)
    ["app", "testing"],  # the window; the test-support library
    ["tools", "bench"],  # clients
]
TEST_ONLY = "testing"
RANK = {folder: rank for rank, row in enumerate(LAYERS) for folder in row}
SOURCE_SUFFIXES = {".h", ".cpp", ".rc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def is_test_code(relative: Path) -> bool:
    """Tests, their fixtures and helpers, fuzzers and benchmarks."""
    name = relative.name
    parts = relative.parts
    return (
        parts[0] in ("testing", "bench")
        or parts[:2] == ("app", "e2e")
        or re.search(r"_test(_support|_cases)?\.(h|cpp)$", name) is not None
        or name.startswith("fuzz_")
    )


def violations(root: Path) -> list[str]:
    found = []
    paths = (path for folder in RANK for path in (root / folder).rglob("*"))
    for path in sorted(paths):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(root)
        folder = relative.parts[0]
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            included = match.group(1).split("/")[0]
            if included not in RANK or included == folder:
                continue
            where = f"{relative}: includes {match.group(1)}"
            if included == TEST_ONLY:
                if not is_test_code(relative):
                    found.append(f"{where} (production code never includes {TEST_ONLY}/)")
            elif RANK[included] >= RANK[folder]:
                found.append(f"{where} ({folder}/ may not include {included}/)")
    return found


def self_test() -> int:
    cases = {
        "fs/a.cpp": ('#include "base/x.h"\n', True),
        "fs/b.cpp": ('#include "install/x.h"\n', False),
        "prefs/c.cpp": ('#include "install/x.h"\n', False),
        "install/d.cpp": ('#include "prefs/x.h"\n#include "assets/r.h"\n', True),
        "base/e.h": ('#include "assets/x.h"\n', False),
        "app/f.cpp": ('#include "testing/files.h"\n', False),
        "app/f_test.cpp": ('#include "testing/files.h"\n', True),
        "fs/g_test.cpp": ('#include "testing/files.h"\n', True),
        "install/h_test_support.cpp": ('#include "testing/files.h"\n', True),
        "testing/i.cpp": ('#include "app/x.h"\n', False),
        "tools/j.cpp": ('#include "install/x.h"\n', True),
        "bench/k.cpp": ('#include "testing/x.h"\n#include "app/x.h"\n', True),
        "tools/l.cpp": ('#include "bench/x.h"\n', False),
    }
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        for name, (text, _) in cases.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        flagged = {line.split(":")[0] for line in violations(root)}
        for name, (_, allowed) in cases.items():
            if (name in flagged) == allowed:
                print(f"self-test: {name} should be {'allowed' if allowed else 'refused'}")
                failures += 1
    print(f"self-test: {len(cases) - failures} of {len(cases)} cases as expected")
    return 1 if failures else 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if self_test() != 0:
        return 1
    found = violations(Path(sys.argv[1]))
    for line in found:
        print(line)
    print(f"layers: {len(found)} include(s) against the layer order")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
