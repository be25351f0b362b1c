#!/usr/bin/env python3
"""The manual's contents list, made from its chapters and read back from the PDF.

  contents.py list MANUAL.ms PDF OUT
      writes the contents list groff reads: a .TOCLINE for each chapter of
      MANUAL.ms (its .CHAPTER lines) with the page its bookmark points at in PDF;
      with PDF "-" every page is 0, for a first setting that fixes the layout.
  contents.py check MANUAL.ms PDF
      the contents list printed in PDF names every chapter of MANUAL.ms, in
      order, each with the page where its heading stands, and each chapter
      has a bookmark to that page. Prints what is wrong and exits 1.
"""
import re
import subprocess
import sys


def chapters(source):
    with open(source, encoding="utf-8") as f:
        return [m.group(1) for m in (re.match(r'^\.CHAPTER "(.*)"\s*$', line) for line in f) if m]


def bookmarks(pdf):
    """Bookmark title -> page, from the outline and the named destinations."""
    with open(pdf, "rb") as f:
        raw = f.read().decode("latin-1")
    dest_of = {title: dest for dest, title in
               re.findall(r"/Dest /(\S+)\s.*?/Title \((.*?)\)\s*>>", raw, flags=re.S)}
    listing = subprocess.run(["pdfinfo", "-dests", pdf], check=True, capture_output=True, text=True).stdout
    page_of = {m.group(2): int(m.group(1))
               for m in re.finditer(r'^\s*(\d+)\s+\[.*\]\s+"(.*)"\s*$', listing, flags=re.M)}
    return {title: page_of.get(dest) for title, dest in dest_of.items()}


def page_text(pdf, page):
    return subprocess.run(["pdftotext", "-layout", "-f", str(page), "-l", str(page), pdf, "-"],
                          check=True, capture_output=True, text=True).stdout


def printed_contents(pdf):
    """(number, title, page) of each line of the printed contents list."""
    pages = int(re.search(r"^Pages:\s*(\d+)", subprocess.run(
        ["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout, flags=re.M).group(1))
    for page in range(1, pages + 1):
        text = page_text(pdf, page)
        if re.search(r"^\s*Contents\s*$", text, flags=re.M):
            return [(int(n), title, int(p)) for n, title, p in
                    re.findall(r"^\s*(\d+)\.\s+(.*?)\s*\.{2,}\s*(\d+)\s*$", text, flags=re.M)]
    return []


def write_list(source, pdf, out):
    marks = bookmarks(pdf) if pdf != "-" else {}
    with open(out, "w", encoding="utf-8") as f:
        for n, title in enumerate(chapters(source), 1):
            page = marks.get(f"{n}. {title}") or 0
            if pdf != "-" and not page:
                sys.exit(f"chapter {n} \"{title}\" has no bookmark in {pdf}")
            f.write(f'.TOCLINE {n} "{title}" {page}\n')


def check(source, pdf):
    wanted = chapters(source)
    printed = printed_contents(pdf)
    marks = bookmarks(pdf)
    problems = []
    if not printed:
        problems.append("the PDF has no contents list")
    listed = [(n, title) for n, title, _ in printed]
    expected = list(enumerate(wanted, 1))
    for n, title in expected:
        if (n, title) not in listed:
            problems.append(f"the contents list lacks chapter {n} \"{title}\"")
    for n, title in listed:
        if (n, title) not in expected:
            problems.append(f"the contents list names \"{n}. {title}\", which is no chapter")
    if not problems and listed != expected:
        problems.append("the contents list is not in the order of the chapters")
    for n, title, page in printed:
        mark = marks.get(f"{n}. {title}")
        if mark != page:
            problems.append(f"chapter {n} \"{title}\" is listed on page {page}, its bookmark points at {mark}")
        heading = re.compile(r"^\s*" + str(n) + r"\.\s+" + re.escape(title) + r"\s*$", flags=re.M)
        if not heading.search(page_text(pdf, page)):
            problems.append(f"chapter {n} \"{title}\" is listed on page {page}, where its heading is not")
    for p in problems:
        print(f"FAIL: {p}", file=sys.stderr)
    return 1 if problems else 0


def main(argv):
    if len(argv) == 4 and argv[0] == "list":
        write_list(*argv[1:])
        return 0
    if len(argv) == 3 and argv[0] == "check":
        return check(*argv[1:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
