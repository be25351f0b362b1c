#!/usr/bin/env python3
"""Checks the setup program before it is handed out: the payload built
into it is the build's payload archive, entries in the installer's order,
and the three programs in it are the build's, byte for byte.

    check_dist.py BUILD_DIR
"""
import os
import sys
import zipfile

ORDER = ["HAMLIB_NOTICE.txt", "QAV_v1.0_BETA_User_Manual.pdf", "QAV_v1.0_BETA.exe", "RELEASE_NOTES.txt",
         "QAV_v1.0_BETA_Icon_512.png", "QAV_v1.0_BETA_Uninstall.exe", "QAV_v1.0_BETA.ico",
         "QAV_v1.0_BETA_Hamlib_Setup.exe", "README.txt"]
PROGRAMS = ["QAV_v1.0_BETA.exe", "QAV_v1.0_BETA_Uninstall.exe", "QAV_v1.0_BETA_Hamlib_Setup.exe"]


def main():
    build = sys.argv[1]
    payload_path = os.path.join(build, "installer", "payload.zip")
    setup_path = os.path.join(build, "bin", "QAV_v1.0_BETA_Setup_Win64.exe")
    with open(payload_path, "rb") as f:
        payload = f.read()
    with open(setup_path, "rb") as f:
        setup = f.read()
    if payload not in setup:
        sys.exit("%s does not carry %s" % (setup_path, payload_path))
    with zipfile.ZipFile(payload_path) as z:
        names = [i.filename for i in z.infolist()]
        if names != ORDER:
            sys.exit("the payload's entries are %s" % names)
        for name in PROGRAMS:
            with open(os.path.join(build, "bin", name), "rb") as f:
                if z.read(name) != f.read():
                    sys.exit("%s in the payload is not the build's" % name)
        if any(i.compress_type != zipfile.ZIP_DEFLATED for i in z.infolist()):
            sys.exit("an entry of the payload is not deflated")


if __name__ == "__main__":
    main()
