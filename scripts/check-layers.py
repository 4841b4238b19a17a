#!/usr/bin/env python3
"""Fails when a source file includes a header from a folder above its own, or when production
code reaches test support.

    check-layers.py <source root>     checks that the rules catch what they must, then the tree
    check-layers.py --self-test       only the first of the two

The layers are the lines of layers.txt, bottom first (CMake reads the same file): a folder may
include its own headers and those of the folders on the lines above its line; folders on one
line may not include each other.

Every include is resolved as the compiler resolves it: a quoted name relative to the including
file's folder first, then below the include root (the source root); a name in angle brackets
below the include root only. A name found nowhere in the tree that starts with a layer folder is
taken from the root (a header the build generates); any other is outside the tree (the system's
and libraries' headers) and not checked.

Test code is told by where it lives: the folders testing/, bench/ and e2e/, any test/ folder,
and files named *_test.cpp or fuzz_*.cpp. Test code may include test support wherever it lives
(testing/ and the test/ folders); production code never does, neither directly nor through a
header that it includes.

README.md's layout table must name the layer folders in the same order.
"""
import re
import sys
import tempfile
from pathlib import Path

SOURCE_SUFFIXES = {".h", ".cpp", ".rc", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)
TEST_FOLDERS = {"testing", "bench", "e2e"}


def read_layers(root: Path) -> list[list[str]]:
    rows = []
    for line in (root / "layers.txt").read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.lstrip().startswith("#"):
            rows.append(line.split())
    return rows


def is_test_support(relative: Path) -> bool:
    """What only tests may include: testing/ and every test/ folder."""
    return relative.parts[0] == "testing" or "test" in relative.parts[:-1]


def is_test_code(relative: Path) -> bool:
    """Tests, their fixtures and helpers, fuzzers, benchmarks and the end-to-end driver."""
    name = relative.name
    return (
        relative.parts[0] in TEST_FOLDERS
        or is_test_support(relative)
        or re.search(r"_test\.cpp$", name) is not None
        or name.startswith("fuzz_")
    )


def includes_of(root: Path, relative: Path) -> list[tuple[str, Path]]:
    """Each include of `relative` as written, with the file it names relative to `root`; the
    includes that resolve outside the tree are left out."""
    text = (root / relative).read_text(encoding="utf-8", errors="replace")
    found = []
    for quoted, angled in INCLUDE.findall(text):
        name = quoted or angled
        resolved = resolve(root, relative, name, quoted=bool(quoted))
        if resolved is not None:
            found.append((name, resolved))
    return found


def inside(root: Path, path: Path) -> Path | None:
    """`path` relative to `root` with "." and ".." taken out lexically, if it stays inside."""
    parts: list[str] = []
    for part in path.parts:
        if part == "..":
            if not parts:
                return None
            parts.pop()
        elif part != ".":
            parts.append(part)
    return Path(*parts) if parts else None


def resolve(root: Path, including: Path, name: str, quoted: bool) -> Path | None:
    """The file in the tree that `#include "name"` (or `<name>`) in `including` reads."""
    candidates = ([including.parent / name] if quoted else []) + [Path(name)]
    for candidate in candidates:
        relative = inside(root, candidate)
        if relative is not None and (root / relative).is_file():
            return relative
    relative = inside(root, Path(name))
    layers = {folder for row in read_layers(root) for folder in row}
    if relative is not None and relative.parts[0] in layers:
        return relative
    return None


def test_support_reached(root: Path, relative: Path, cache: dict) -> list[str]:
    """The chain of includes by which `relative` reaches test support, or an empty list."""
    if relative in cache:
        return cache[relative]
    cache[relative] = []  # a cycle of includes reaches nothing new
    for name, included in includes_of(root, relative):
        if is_test_support(included):
            cache[relative] = [name]
            break
        if not (root / included).is_file():
            continue
        chain = test_support_reached(root, included, cache)
        if chain:
            cache[relative] = [name] + chain
            break
    return cache[relative]


def violations(root: Path) -> list[str]:
    layers = read_layers(root)
    rank = {folder: level for level, row in enumerate(layers) for folder in row}
    found = []
    reached: dict = {}
    paths = (path for folder in rank for path in (root / folder).rglob("*"))
    for path in sorted(paths):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(root)
        folder = relative.parts[0]
        test_code = is_test_code(relative)
        for name, resolved in includes_of(root, relative):
            included = resolved.parts[0]
            where = f"{relative}: includes {name}"
            if name != resolved.as_posix():
                where += f" ({resolved.as_posix()})"
            if included == "testing" and test_code:
                continue  # serves the tests of every layer
            if included in rank and included != folder and rank[included] >= rank[folder]:
                found.append(f"{where} ({folder}/ may not include {included}/)")
        if not test_code:
            chain = test_support_reached(root, relative, reached)
            if chain:
                found.append(
                    f"{relative}: reaches test support through {' -> '.join(chain)} "
                    "(production code never includes testing/ or a test/ folder)"
                )
    return found


def readme_order(root: Path) -> list[str]:
    """Problems with the order of the layer folders in README.md's layout table."""
    readme = root / "README.md"
    if not readme.is_file():
        return []
    listed = re.findall(r"^\| `([a-z0-9_]+)/` \|", readme.read_text(encoding="utf-8"), re.MULTILINE)
    wanted = [folder for row in read_layers(root) for folder in row]
    shown = [folder for folder in listed if folder in wanted]
    if shown != wanted:
        return [f"README.md: the layout table lists {shown}, layers.txt has {wanted}"]
    return []


SELF_TEST_LAYERS = """# bottom first
base assets
fs payload
prefs
install
app testing
tools bench e2e
"""

SELF_TEST_CASES = {
    # path: (text, allowed)
    "fs/a.cpp": ('#include "base/x.h"\n', True),
    "fs/b.cpp": ('#include "install/x.h"\n', False),
    "fs/c.cpp": ('#include "payload/x.h"\n', False),
    "payload/d.cpp": ('#include "base/x.h"\n', True),
    "prefs/e.cpp": ('#include "install/x.h"\n', False),
    "install/f.cpp": ('#include "prefs/x.h"\n#include "assets/r.h"\n#include "payload/y.h"\n', True),
    "base/g.h": ('#include "assets/x.h"\n', False),
    "app/h.cpp": ('#include "testing/files.h"\n', False),
    "app/h_test.cpp": ('#include "testing/files.h"\n', True),
    "fs/i_test.cpp": ('#include "testing/files.h"\n', True),
    "install/test/fixture.cpp": ('#include "testing/files.h"\n', True),
    "install/test/helper_child.cpp": ('#include "install/test/fixture.h"\n', True),
    # production code that includes a test/ folder's header, directly or through another header
    "install/install_kill_child.cpp": ('#include "install/test/fixture.h"\n', False),
    "install/relay.h": ('#include "install/test/fixture.h"\n', False),
    "install/uses_relay.cpp": ('#include "install/relay.h"\n', False),
    "install/install_test_support.cpp": ('#include "install/relay.h"\n', False),
    "install/x_test.cpp": ('#include "install/relay.h"\n', True),
    "install/test/fixture.h": ('#include "testing/files.h"\n', True),
    "testing/files.h": ("", True),
    "testing/j.cpp": ('#include "app/x.h"\n', False),
    "tools/k.cpp": ('#include "install/x.h"\n', True),
    "bench/l.cpp": ('#include "testing/x.h"\n#include "app/x.h"\n', True),
    "tools/m.cpp": ('#include "bench/x.h"\n', False),
    "e2e/n.cpp": ('#include "testing/files.h"\n#include "base/x.h"\n', True),
    "payload/fuzz_o.cpp": ('#include "payload/test/cases.h"\n', True),
    "payload/test/cases.h": ("", True),
    # the compiler's other ways to reach a header: angle brackets, a path relative to the
    # including file's folder, and a name found in a subfolder of that folder
    "app/user_interface.h": ("", True),
    "install/angled.cpp": ("#include <app/user_interface.h>\n", False),
    "install/upward.cpp": ('#include "../app/user_interface.h"\n', False),
    "install/test/install_fixture.h": ("", True),
    "install/fixture_beside.cpp": ('#include "test/install_fixture.h"\n', False),
    "install/fixture_beside_test.cpp": ('#include "test/install_fixture.h"\n', True),
    "install/own.cpp": ('#include "own.h"\n#include <vector>\n#include "../install/own.h"\n', True),
    "install/own.h": ("#include <windows.h>\n", True),
    "fs/escapes.cpp": ('#include "../../outside.h"\n', True),
}


def self_test() -> int:
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        (root / "layers.txt").write_text(SELF_TEST_LAYERS)
        for name, (text, _) in SELF_TEST_CASES.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        flagged = {line.split(":")[0] for line in violations(root)}
        for name, (_, allowed) in SELF_TEST_CASES.items():
            if (name in flagged) == allowed:
                print(f"self-test: {name} should be {'allowed' if allowed else 'refused'}")
                failures += 1
        # The README's table in another order than layers.txt is refused; in the same order, not.
        rows = [f"| `{f}/` | x |" for f in ["base", "assets", "payload", "fs", "prefs", "install",
                                              "app", "testing", "tools", "bench", "e2e"]]
        (root / "README.md").write_text("\n".join(rows) + "\n")
        if not readme_order(root):
            print("self-test: a README table out of order should be refused")
            failures += 1
        rows[2], rows[3] = rows[3], rows[2]
        (root / "README.md").write_text("\n".join(rows) + "\n")
        if readme_order(root):
            print("self-test: a README table in order should be allowed")
            failures += 1
    total = len(SELF_TEST_CASES) + 2
    print(f"self-test: {total - failures} of {total} cases as expected")
    return 1 if failures else 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if self_test() != 0:
        return 1
    root = Path(sys.argv[1])
    found = violations(root) + readme_order(root)
    for line in found:
        print(line)
    print(f"layers: {len(found)} problem(s) with the layer order")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
