#!/usr/bin/python3
"""The score-sheet reader's time and peak memory on inputs far past a roster, each made so that
a reader that follows it would expand it by orders of magnitude, beside a full roster of 1880
rows. Runs tablegen on each in a fresh process and prints its wall time, peak resident memory
and first line of output.
Usage: hostile_sheets.py TABLEGEN [RUNS]"""

import io
import os
import sys
import tempfile
import time
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
TITLES = ["身份证号", "准考证号", "姓名", "成绩"]


def zipped(parts):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in parts:
            archive.writestr(name, data)
    return out.getvalue()


def workbook(sheet_data, shared=None):
    parts = [
        ("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/'
                                'content-types"/>'),
        ("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="r1" Type="%s/officeDocument"'
                        ' Target="xl/workbook.xml"/></Relationships>' % (PKG, REL)),
        ("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="成绩" '
                            'sheetId="1" r:id="s1"/></sheets></workbook>' % (MAIN, REL)),
        ("xl/_rels/workbook.xml.rels",
         '<Relationships xmlns="%s"><Relationship Id="s1" Type="%s/worksheet" '
         'Target="sheet1.xml"/><Relationship Id="t" Type="%s/sharedStrings" '
         'Target="sharedStrings.xml"/></Relationships>' % (PKG, REL, REL)),
        ("xl/sheet1.xml", '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
         % (MAIN, sheet_data)),
    ]
    if shared is not None:
        parts.append(("xl/sharedStrings.xml", '<sst xmlns="%s">%s</sst>' % (MAIN, shared)))
    return zipped(parts)


def spreadsheet(rows):
    content = ('<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:'
               'office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body>'
               '<office:spreadsheet><table:table table:name="成绩">' + rows +
               '</table:table></office:spreadsheet></office:body></office:document-content>')
    return zipped([("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
                   ("content.xml", content)])


def ods_cell(text):
    return "<table:table-cell><text:p>%s</text:p></table:table-cell>" % text


def titles_row():
    return '<row r="1">' + "".join('<c t="inlineStr"><is><t>%s</t></is></c>' % t
                                   for t in TITLES) + "</row>"


def check(first17):
    weights = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
    return "10X98765432"[sum(int(d) * w for d, w in zip(first17, weights)) % 11]


def roster_csv(rows):
    lines = [",".join(TITLES)]
    for n in range(rows):
        first17 = "1101011990%07d" % n
        lines.append("%s%s,2024%07d,测试%d,%d.5" % (first17, check(first17), n, n, n % 100))
    return ("\n".join(lines) + "\n").encode()


def shared_reused(cells):
    rows = "".join('<row r="%d">' % r + '<c t="s"><v>0</v></c>' * 4 + "</row>"
                   for r in range(2, cells // 4 + 2))
    return workbook(titles_row() + rows, "<si><t>" + "8" * (1 << 20) + "</t></si>")


INPUTS = [
    ("a roster of 1880 rows, CSV", ".csv", lambda: roster_csv(1880)),
    ("one 1 MiB shared text in 2,000 cells", ".xlsx", lambda: shared_reused(2000)),
    ("one 1 MiB shared text in 20,000 cells", ".xlsx", lambda: shared_reused(20000)),
    ("a name of 40,000 <text:s text:c=\"65536\"/>", ".ods", lambda: spreadsheet(
        "<table:table-row>" + "".join(ods_cell(t) for t in TITLES) + "</table:table-row>"
        "<table:table-row>" + ods_cell("110101199001010015") + ods_cell("20240000001") +
        "<table:table-cell><text:p>" + '<text:s text:c="65536"/>' * 40000 +
        "</text:p></table:table-cell>" + ods_cell("60") + "</table:table-row>")),
    ("36 million nested elements", ".xlsx", lambda: workbook(titles_row() + "<a>" * 36_000_000)),
    ("2.7 million nested elements, within 16 MiB", ".xlsx",
     lambda: workbook(titles_row() + "<a>" * 2_700_000)),
    ("53 million empty shared texts", ".xlsx",
     lambda: workbook(titles_row(), "<si/>" * 53_000_000)),
    ("3.2 million empty shared texts, within 16 MiB", ".xlsx",
     lambda: workbook(titles_row() + '<row r="2"><c t="s"><v>0</v></c></row>',
                      "<si/>" * 3_200_000)),
    ("rows repeated 2,147,483,647 times", ".ods", lambda: spreadsheet(
        "<table:table-row>" + "".join(ods_cell(t) for t in TITLES) + "</table:table-row>"
        '<table:table-row table:number-rows-repeated="2147483647">' + ods_cell("1") +
        "</table:table-row>")),
    ("a CSV of 200 MB", ".csv", lambda: roster_csv(1880) + b"\n" * 200_000_000),
    ("a line of 100 MB of commas", ".csv", lambda: roster_csv(1) + b"," * 100_000_000),
    ("a CSV of 16 MiB, lines of commas", ".csv",
     lambda: roster_csv(1) + (b"," * 16000 + b"\n") * 1040),
    ("a CSV of 16 MiB, one field", ".csv",
     lambda: roster_csv(1).replace(b"\n", b"\n\"", 1) + b"8" * 16_000_000 + b"\""),
]


def measure(tablegen, path, out):
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        log = os.open(out + ".log", os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        os.dup2(devnull, 1)
        os.dup2(log, 2)
        os.execv(tablegen, [tablegen, path, out])
    _, status, usage = os.wait4(pid, 0)
    seconds = time.monotonic() - start
    with open(out + ".log", encoding="utf-8", errors="replace") as log:
        first = log.readline().strip()
    return seconds, usage.ru_maxrss / 1024, os.waitstatus_to_exitcode(status), first


def main():
    tablegen = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as work:
        for name, suffix, make in INPUTS:
            path = os.path.join(work, "sheet" + suffix)
            with open(path, "wb") as out:
                out.write(make())
            size = os.path.getsize(path)
            results = [measure(tablegen, path, os.path.join(work, "out")) for _ in range(runs)]
            seconds = sorted(r[0] for r in results)
            memory = max(r[1] for r in results)
            _, _, code, first = results[-1]
            message = first.split(": ", 1)[-1] if first else ""
            print("%-48s %9d bytes  %6.3f s (median of %d)  %6.1f MiB peak  exit %d  %s"
                  % (name, size, seconds[len(seconds) // 2], runs, memory, code, message[:110]))


if __name__ == "__main__":
    main()
