#!/usr/bin/env python3
"""Packs the installer's payload with Python's zipfile: every entry at the
top level, deflated, in the order given. Text files get Windows line ends.

    make_payload.py OUT.zip NAME=PATH...
"""
import os
import sys
import zipfile

# A fixed time stamp: the same inputs always give the same archive.
STAMP = (2025, 1, 1, 0, 0, 0)


def main():
    out = sys.argv[1]
    with zipfile.ZipFile(out + ".tmp", "w", compression=zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for entry in sys.argv[2:]:
            name, path = entry.split("=", 1)
            with open(path, "rb") as f:
                data = f.read()
            if name.endswith(".txt"):
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            info = zipfile.ZipInfo(name, date_time=STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o100644 << 16
            z.writestr(info, data)
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
