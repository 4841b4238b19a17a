#!/usr/bin/python3
"""Writes the large test extension: 128 files of source-like text whose container is just under
the 8 MiB limit of the installer's payload format.

    make_large_extension.py <shipped extension folder> <new output folder>

The text is realistic rather than incompressible: lines of words drawn, with their frequencies,
from the shipped extension's own files, mixed with whole lines of those files and repeats of
earlier lines, as code repeats itself (about 3.6:1 under DEFLATE; the shipped extension packs
about 5:1). The five entries that the installer requires are among the 128. The same input
gives the same bytes.
"""
import collections
import os
import random
import re
import sys

ENTRIES = 128
# The container: 8-byte header, then per entry 8 bytes of lengths, the name, a 32-byte digest and
# the data. Its inflated size must stay below 8 MiB; this leaves 4 KiB to spare.
CONTAINER_TARGET = 8 * 1024 * 1024 - 4096
REQUIRED = ["CSXS/manifest.xml", "host/bridge.jsxbin", "host/core.generated.jsxbin",
            "js/panel.js", "index.html"]
FOLDERS = ["js/lib", "js/views", "css", "host/modules", "dictionaries", "locales", "templates"]
SUFFIXES = {"js/lib": ".js", "js/views": ".js", "css": ".css", "host/modules": ".jsxbin",
            "dictionaries": ".txt", "locales": ".json", "templates": ".html"}


def vocabulary(folder):
    words, lines = collections.Counter(), []
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    line = line.rstrip("\n")
                    if line.strip():
                        lines.append(line)
                    words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*|[0-9]+|[^\sA-Za-z0-9_]", line))
    return words, lines


def names(rng):
    result = list(REQUIRED)
    i = 0
    while len(result) < ENTRIES:
        folder = FOLDERS[i % len(FOLDERS)]
        result.append(f"{folder}/part-{i:03d}{SUFFIXES[folder]}")
        i += 1
    return result


def sizes(rng, entry_names):
    overhead = 8 + sum(8 + len(n.encode()) + 32 for n in entry_names)
    total = CONTAINER_TARGET - overhead
    # A few large files and many small ones, as in a real extension.
    weights = [rng.lognormvariate(0, 1.1) for _ in entry_names]
    scale = total / sum(weights)
    result = [max(64, int(w * scale)) for w in weights]
    result[0] += total - sum(result)
    return result


def text(rng, words, weights, lines, size):
    out, length = [], 0
    while length < size:
        pick = rng.random()
        if pick < 0.35:
            line = rng.choice(lines)
        elif pick < 0.7 and out:
            line = rng.choice(out[-200:])
        else:
            indent = " " * (2 * rng.randrange(0, 4))
            line = indent + " ".join(rng.choices(words, weights, k=rng.randrange(3, 14)))
        out.append(line)
        length += len(line.encode()) + 1
    data = ("\n".join(out) + "\n").encode()
    return data[:size]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    os.makedirs(target)
    rng = random.Random(20240501)
    counter, lines = vocabulary(source)
    words = sorted(counter)
    weights = [counter[w] for w in words]
    entry_names = names(rng)
    for name, size in zip(entry_names, sizes(rng, entry_names)):
        path = os.path.join(target, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = text(rng, words, weights, lines, size)
        # Cut inside a multi-byte character is harmless: the installer treats data as opaque.
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
