#!/usr/bin/env python3
"""Writes the ZIP archives the archive-reading tests use, made by Python's
zipfile and, for the broken ones, patched afterwards where a field is meant
to lie.

    zip_fixtures.py OUTDIR

OUTDIR/expected/ holds the tree that good.zip, descriptor.zip, zip64.zip
and comment.zip unpack to; hamlib-*.zip are laid out like Hamlib's
Windows release."""
import io
import os
import random
import struct
import sys
import zipfile

STAMP = (2024, 5, 1, 12, 0, 0)
FOLDER_MODE = (0o40755 << 16) | 0x10


def contents():
    rnd = random.Random(11)
    return [
        ("top/", None),
        ("top/readme.txt", b"QAV archive test\r\n" * 40),
        ("top/bin/", None),
        ("top/bin/tool.exe", bytes(rnd.getrandbits(8) for _ in range(5000))),
        ("top/bin/empty.dll", b""),
        ("top/share/long name with blanks.txt", b"abcdefghij" * 20000),
    ]


def info(name, compress=zipfile.ZIP_DEFLATED):
    i = zipfile.ZipInfo(name, date_time=STAMP)
    i.compress_type = compress
    if name.endswith("/"):
        i.external_attr = FOLDER_MODE
    else:
        i.external_attr = 0o100644 << 16
    return i


def build(entries, comment=b"", stream=False, force_zip64=False):
    """entries: (name, data or None for a folder[, compress type])."""
    raw = io.BytesIO()
    target = raw
    if stream:
        class Unseekable(io.RawIOBase):
            def writable(self):
                return True

            def write(self, b):
                return raw.write(b)
        target = Unseekable()
    with zipfile.ZipFile(target, "w") as z:
        for entry in entries:
            name, data = entry[0], entry[1]
            compress = entry[2] if len(entry) > 2 else zipfile.ZIP_DEFLATED
            if data is None:
                z.writestr(info(name, zipfile.ZIP_STORED), b"")
            elif force_zip64:
                with z.open(info(name, compress), "w", force_zip64=True) as f:
                    f.write(data)
            else:
                z.writestr(info(name, compress), data)
        z.comment = comment
    return bytearray(raw.getvalue())


def headers(archive, name):
    """Offsets of the local and the central header of the entry name."""
    encoded = name.encode()
    pos = 0
    local = central = None
    while True:
        pos = archive.find(b"PK", pos)
        if pos < 0:
            break
        sig = archive[pos:pos + 4]
        if sig == b"PK\x03\x04":
            n = struct.unpack_from("<H", archive, pos + 26)[0]
            if archive[pos + 30:pos + 30 + n] == encoded:
                local = pos
        elif sig == b"PK\x01\x02":
            n = struct.unpack_from("<H", archive, pos + 28)[0]
            if archive[pos + 46:pos + 46 + n] == encoded:
                central = pos
        pos += 2
    return local, central


def patch(archive, name, local_field=None, central_field=None, value=None, fmt="<I"):
    local, central = headers(archive, name)
    if local_field is not None:
        struct.pack_into(fmt, archive, local + local_field, value)
    if central_field is not None:
        struct.pack_into(fmt, archive, central + central_field, value)
    return archive


# Field offsets in the local and the central header.
L_FLAGS, L_METHOD, L_CRC, L_CSIZE, L_SIZE = 6, 8, 14, 18, 22
C_FLAGS, C_METHOD, C_CRC, C_CSIZE, C_SIZE = 8, 10, 16, 20, 24


def main():
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "expected"), exist_ok=True)
    good = contents()
    for name, data in good:
        path = os.path.join(out, "expected", *name.rstrip("/").split("/"))
        if data is None:
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    files = {
        "good.zip": build(good[:3] + [good[3] + (zipfile.ZIP_STORED,)] + good[4:]),
        "descriptor.zip": build(good, stream=True),
        "zip64.zip": build([g for g in good if g[1] is not None], force_zip64=True),
        "comment.zip": build(good, comment=b"PK\x05\x06 a comment that looks like a signature"),
    }

    ok = ("ok.txt", b"fine\r\n")
    for label, name in [("parent", "../evil.txt"), ("backslash-parent", "..\\evil.txt"),
                        ("nested-climb", "a/b/../../../evil.txt"), ("absolute", "/evil.txt"),
                        ("backslash-absolute", "\\evil.txt"), ("drive", "C:/evil.txt"),
                        ("drive-relative", "C:evil.txt"), ("stream", "ok.txt:hidden"),
                        ("dots-and-blanks", "a/.. /evil.txt"), ("three-dots", ".../evil.txt")]:
        files["unsafe-%s.zip" % label] = build([ok, (name, b"escaped\r\n")])

    text = b"the quick brown fox " * 500
    entry = [("data.txt", text)]
    files["lie-size-larger.zip"] = patch(build(entry), "data.txt", L_SIZE, C_SIZE, len(text) + 10)
    files["lie-size-smaller.zip"] = patch(build(entry), "data.txt", L_SIZE, C_SIZE, len(text) - 10)
    files["lie-local-size.zip"] = patch(build(entry), "data.txt", L_SIZE, None, len(text) + 1)
    files["lie-compressed-size.zip"] = patch(build(entry), "data.txt", L_CSIZE, C_CSIZE, 0x7FFFFFF0)
    files["bad-crc.zip"] = patch(build(entry), "data.txt", L_CRC, C_CRC, 0x12345678)
    files["bad-method.zip"] = patch(build(entry), "data.txt", L_METHOD, C_METHOD, 12, "<H")
    files["encrypted.zip"] = patch(build(entry), "data.txt", L_FLAGS, C_FLAGS, 1, "<H")
    files["folder-with-data.zip"] = patch(build([("dir/", None)]), "dir/", L_SIZE, C_SIZE, 4)
    files["entry-too-large.zip"] = patch(build(entry), "data.txt", L_SIZE, C_SIZE, (64 << 20) + 1)
    # Stated as 1000 bytes, inflates to 65 MiB.
    bomb = build([("zeros.bin", bytes(65 << 20))])
    files["bomb.zip"] = patch(bomb, "zeros.bin", L_SIZE, C_SIZE, 1000)
    many = build([("part%02d.bin" % i, b"x") for i in range(20)])
    for i in range(20):
        patch(many, "part%02d.bin" % i, L_SIZE, C_SIZE, 60 << 20)
    files["total-too-large.zip"] = many

    # Laid out like Hamlib's Windows release: the runtime is the bin folder.
    top = "hamlib-w64-4.7.2/"
    runtime = [(top, None), (top + "README.w64-static.txt", b"Hamlib for Windows\r\n"), (top + "bin/", None)]
    libraries = [(top + "bin/" + n, ("contents of %s" % n).encode()) for n in
                 ("libhamlib-4.dll", "libusb-1.0.dll", "libwinpthread-1.dll", "rigctl.exe")]
    rigctld = (top + "bin/rigctld.exe", b"MZ rigctld")
    include = [(top + "include/", None), (top + "include/hamlib/", None),
               (top + "include/hamlib/rig.h", b"/* rig.h */\n")]
    files["hamlib-good.zip"] = build(runtime + libraries[:2] + [rigctld] + libraries[2:] + include)
    files["hamlib-no-rigctld.zip"] = build(runtime + libraries + include)
    files["hamlib-unsafe.zip"] = build(runtime + libraries + [rigctld, ("..\\evil.txt", b"escaped\r\n")])
    files["hamlib-upper-case.zip"] = build(runtime + libraries + [(top + "bin/RIGCTLD.EXE", b"MZ rigctld")])

    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
