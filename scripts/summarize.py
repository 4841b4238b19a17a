#!/usr/bin/env python3
"""Prints the closing line of a test run: every GoogleTest case counts, and every CTest test
that is not a GoogleTest program (fuzzers, the import check) counts as one."""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

passed = failed = skipped = 0
for build in map(Path, sys.argv[1:]):
    junit = build / "ctest.xml"
    if not junit.exists():
        failed += 1
        continue
    for case in ET.parse(junit).getroot().iter("testcase"):
        name = case.get("name")
        ok = case.get("status") in ("run", "passed") and case.find("failure") is None
        gtest = build / "test-results" / f"{name}.xml"
        if gtest.exists():
            try:
                root = ET.parse(gtest).getroot()
                tests = int(root.get("tests", 0))
                bad = int(root.get("failures", 0)) + int(root.get("errors", 0))
                skip = int(root.get("disabled", 0)) + int(root.get("skipped", 0))
                passed += tests - bad - skip
                failed += bad
                skipped += skip
                if not ok and bad == 0:
                    failed += 1  # crashed or timed out after writing its report
                continue
            except (ET.ParseError, ValueError):
                pass
        if ok:
            passed += 1
        else:
            failed += 1
print(f"{passed} passed, {failed} failed, {skipped} skipped")
sys.exit(1 if failed else 0)
