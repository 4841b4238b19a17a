#!/usr/bin/python3
"""Where the bytes of an executable's code and data come from, read from the GNU ld map file of
its link (-Wl,-Map=<file>).

    size_map.py <map file> [top]

Adds up the input sections placed in the loaded sections that take room in the file (.text,
.rdata, .data, .pdata, .xdata and the small ones; not .bss, not debug information) by the object
or archive member they came from, and prints the totals by library and the largest members,
each archive member with the reference that pulled it into the link.
"""
import collections
import os
import re
import sys

# Output sections whose bytes are in the file; .bss is not, debug sections are not loaded.
COUNTED = (".text", ".data", ".rdata", ".pdata", ".xdata", ".idata", ".CRT", ".tls", ".rsrc")

INPUT = re.compile(r"^ (\.[^\s]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
NAME_ONLY = re.compile(r"^ (\.[^\s]+)\s*$")
CONTINUED = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
OUTPUT = re.compile(r"^(\.[^\s]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)")


def library_of(source):
    """'/path/libstdc++.a(locale.o)' -> ('libstdc++.a', 'locale.o'); objects stand alone."""
    match = re.match(r"^(.*)\(([^()]*)\)$", source)
    if match:
        return os.path.basename(match.group(1)), match.group(2)
    return os.path.basename(source), ""


def group_of(library):
    if library.startswith("libpel_") or library.startswith("libprefs") or library.endswith(".obj"):
        return "our code (" + library + ")"
    if library.endswith(".res"):
        return "resources"
    return library


def pulled_in_by(lines):
    """Archive member -> 'referencing member (symbol)', from the map's first part."""
    reasons, member = {}, None
    for line in lines:
        if line.startswith("Discarded input sections") or line.startswith("Memory Configuration"):
            break
        if line and not line[0].isspace():
            member = library_of(line.strip())
        elif member and line.strip():
            match = re.match(r"^\s+(\S+)\s+\((.*)\)$", line)
            if match:
                referrer = library_of(match.group(1))
                name = f"{referrer[0]}({referrer[1]})" if referrer[1] else referrer[0]
                reasons.setdefault(member, f"{name}: {match.group(2)}")
            member = None
    return reasons


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    top = int(sys.argv[2]) if len(sys.argv) == 3 else 25
    by_group = collections.Counter()
    by_member = collections.Counter()
    by_section = collections.Counter()
    output_section = None
    pending = None
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        lines = [line.rstrip("\n") for line in f]
    reasons = pulled_in_by(lines)
    for line in lines:
        out = OUTPUT.match(line)
        if out:
            output_section = out.group(1)
            pending = None
            continue
        if output_section not in COUNTED:
            continue
        entry = INPUT.match(line)
        if entry:
            size, source = int(entry.group(3), 16), entry.group(4)
        elif pending is not None and CONTINUED.match(line):
            cont = CONTINUED.match(line)
            size, source = int(cont.group(2), 16), cont.group(3)
        else:
            pending = line if NAME_ONLY.match(line) else None
            continue
        pending = None
        if size == 0 or source.startswith("*"):
            continue
        library, member = library_of(source)
        by_group[group_of(library)] += size
        by_member[(library, member)] += size
        by_section[output_section] += size
    total = sum(by_group.values())
    print(f"  loaded bytes by section: " +
          ", ".join(f"{s} {n:,}" for s, n in sorted(by_section.items(), key=lambda i: -i[1])))
    print(f"  by library (total {total:,} bytes):")
    for group, size in by_group.most_common():
        print(f"    {size:>9,}  {100 * size / total:5.1f}%  {group}")
    print(f"  largest members:")
    for (library, member), size in by_member.most_common(top):
        name = f"{library}({member})" if member else library
        reason = reasons.get((library, member))
        print(f"    {size:>9,}  {name}" + (f"\n               pulled in by {reason}" if reason else ""))


if __name__ == "__main__":
    main()
