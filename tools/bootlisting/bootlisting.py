#!/usr/bin/env python3
"""Turns a nasm listing into a C++ byte array with the source as comments.

usage: bootlisting.py LISTING BINARY NAME FROM TO

Emits `const uint8_t NAME[] = {...};` holding the bytes of BINARY from
offset FROM up to the start of the padding (a `times` line) that ends before
TO, one listing line per row, commented with its offset and source. The
embedded programs in boottools/DosBootPrograms.cpp are made with it; a test
assembles the sources again and compares.
"""
import re
import sys

listing, binary, name, start, end = sys.argv[1:6]
start, end = int(start, 0), int(end, 0)
data = open(binary, "rb").read()
row = re.compile(r"^\s*\d+\s+([0-9A-F]{8})\s+([0-9A-F\[\]()]+(?:<rep [0-9A-F]+h>)?)(-?)\s*(?:<\d+>\s)?(.*)$")
lines = []  # (address, byte count, source)
source = ""
for text in open(listing, encoding="latin-1"):
    m = row.match(text.rstrip("\n"))
    if not m:
        continue
    address, hexes, more, src = int(m.group(1), 16), m.group(2), m.group(3), m.group(4).strip()
    if "<rep" in hexes:
        if start <= address < end:
            lines.append((address, None, src))
        continue
    count = len(re.sub(r"[\[\]()]", "", hexes)) // 2
    lines.append((address, count, src if src else "..."))

pad = min([a for a, c, _ in lines if c is None and start < a < end] + [end])
out = ["const uint8_t %s[] = {" % name]
for address, count, src in lines:
    if count is None or address + count <= start or address >= pad:
        continue
    a, b = max(address, start), min(address + count, pad)
    body = ", ".join("0x%02X" % x for x in data[a:b]) + ","
    src = src.split(";")[0].rstrip() if not src.startswith(";") else src
    out.append("    %-44s // %03X  %s" % (body, a % 512, src))
out.append("};")
print("\n".join(out))
