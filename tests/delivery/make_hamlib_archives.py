#!/usr/bin/env python3
"""Makes the Hamlib release archives the provisioning tool's tests serve,
laid out like the real hamlib-w64-4.7.2.zip (the runtime is the bin folder,
rigctld.exe beside libhamlib-4.dll, libusb-1.0.dll and libwinpthread-1.dll),
with a real program as rigctld.exe, and for each archive a header with the
release settings of the tool variant built to fetch it: the URL on a port
of 127.0.0.1 that was free when the archives were made, and the archive's
SHA-256 digest.

    make_hamlib_archives.py OUTDIR RIGCTLD.exe
"""
import hashlib
import io
import os
import socket
import sys
import zipfile

STAMP = (2025, 3, 1, 0, 0, 0)
TOP = "hamlib-w64-4.7.2/"
PATH = "/Hamlib/Hamlib/releases/download/4.7.2/hamlib-w64-4.7.2.zip"


def build(entries):
    raw = io.BytesIO()
    with zipfile.ZipFile(raw, "w", compression=zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = ((0o40755 << 16) | 0x10) if data is None else (0o100644 << 16)
            z.writestr(info, b"" if data is None else data)
    return raw.getvalue()


def main():
    out, rigctld = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with open(rigctld, "rb") as f:
        program = f.read()
    folders = [(TOP, None), (TOP + "bin/", None), (TOP + "doc/", None)]
    libraries = [(TOP + "bin/" + n, ("%s of Hamlib 4.7.2\r\n" % n).encode())
                 for n in ("libhamlib-4.dll", "libusb-1.0.dll", "libwinpthread-1.dll")]
    docs = [(TOP + "README.w64-static.txt", b"Hamlib 4.7.2 for Windows x64\r\n"),
            (TOP + "doc/rigctld.html", b"<html>rigctld</html>\r\n")]
    rig = [(TOP + "bin/rigctld.exe", program)]
    good = build(folders + libraries + rig + docs)
    archives = {
        "good": good,
        "unsafe": build(folders + libraries + rig + [("..\\..\\evil.txt", b"escaped\r\n")] + docs),
        "no_rigctld": build(folders + libraries + docs),
        "truncated": good[:len(good) * 2 // 3],
    }
    # A port of the loopback address that nothing listens on now; the
    # test's server takes it.
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    url = "http://127.0.0.1:%d%s" % (port, PATH)
    for name, data in archives.items():
        with open(os.path.join(out, name + ".zip"), "wb") as f:
            f.write(data)
        with open(os.path.join(out, "release_%s.h" % name), "w") as f:
            f.write("#define QAV_HAMLIB_URL \"%s\"\n#define QAV_HAMLIB_SHA256 \"%s\"\n"
                    % (url, hashlib.sha256(data).hexdigest()))
    tampered = bytearray(good)
    tampered[len(tampered) // 2] ^= 0x01
    with open(os.path.join(out, "tampered.zip"), "wb") as f:
        f.write(tampered)
    with open(os.path.join(out, "port.txt"), "w") as f:
        f.write("%d\n" % port)


if __name__ == "__main__":
    main()
