#!/usr/bin/env python3
"""Checks how every file of the build compiles, from the build's compile database.

Usage: warning_level_check.py COMPILE_COMMANDS SOURCE_DIR BINARY_DIR FRAMEWORK_DIR WARNINGS_AS_ERRORS

A file of ours (under SOURCE_DIR, not generated under BINARY_DIR) compiles at our warning level, and with warnings as errors when
WARNINGS_AS_ERRORS is on, so that a target added without them is caught before its warnings pile
up; a file of the framework's (under FRAMEWORK_DIR) compiles with its warnings off, as they are not
ours to mend. Prints one "FAIL: ..." line per file that does not; exits 0 only when none.
"""

import json
import shlex
import sys

OUR_LEVEL = ("-Wall", "-Wextra", "-Wshadow", "-Wsign-conversion")


def main():
    commands, source_dir, binary_dir, framework_dir, as_errors = sys.argv[1:6]
    as_errors = as_errors.upper() in ("1", "ON", "TRUE", "YES")
    failures = []
    ours = 0

    with open(commands, encoding="utf-8") as f:
        entries = json.load(f)

    for entry in entries:
        path = entry["file"]
        arguments = entry.get("arguments") or shlex.split(entry["command"])

        if path.startswith(framework_dir + "/"):
            if "-w" not in arguments:
                failures.append(f"{path} (framework): compiles with its warnings shown")
        elif path.startswith(source_dir + "/") and not path.startswith(binary_dir + "/"):
            ours += 1
            missing = [flag for flag in OUR_LEVEL + (("-Werror",) if as_errors else ()) if flag not in arguments]
            if "-w" in arguments:
                missing.append("(warnings switched off)")
            if missing:
                output = arguments[arguments.index("-o") + 1] if "-o" in arguments else "?"
                failures.append(f"{path} ({output}): lacks {' '.join(missing)}")

    print(f"{ours} compiles of our files checked")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures or ours == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
