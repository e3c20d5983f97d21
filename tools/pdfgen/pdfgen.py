"""Writes PDF test files byte by byte from a readable description.

The builder appends pieces in file order and remembers where each object
starts, so cross-reference tables and streams come out with exact offsets
unless a test asks for wrong ones. Fixture scripts import it:

    from pdfgen import PdfBuilder, simple_document
    b = PdfBuilder()
    b.header("1.4")
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    b.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
    b.xref()
    b.trailer("/Root 1 0 R")
    b.startxref()
    open("x.pdf", "wb").write(b.data())

Only the standard library is used, so it runs under any python3.
"""
import struct
import zlib


def _b(x):
    return x if isinstance(x, bytes) else x.encode("latin-1")


class PdfBuilder:
    def __init__(self):
        self.out = bytearray()
        self.offsets = {}          # object number -> (offset, generation)
        self.compressed = {}       # object number -> (object stream number, index)
        self.last_xref = None      # offset of the last xref section written
        self.prev_xref = None      # offset of the section before it

    # -- raw pieces -------------------------------------------------------
    def raw(self, data):
        self.out += _b(data)
        return self

    def pos(self):
        return len(self.out)

    def header(self, version="1.7", binary=True):
        self.raw("%%PDF-%s\n" % version)
        if binary:
            self.raw(b"%\xe2\xe3\xcf\xd3\n")
        return self

    # -- objects ----------------------------------------------------------
    def obj(self, num, body, gen=0):
        """An indirect object; body is the text between 'obj' and 'endobj'."""
        self.offsets[num] = (self.pos(), gen)
        self.raw("%d %d obj\n" % (num, gen)).raw(body).raw("\nendobj\n")
        return self

    def stream(self, num, dict_entries, data, gen=0, flate=False, length=None):
        """A stream object. dict_entries is the dictionary's inside without
        /Length (and without /Filter when flate is set); length overrides
        the /Length written (for damaged-file cases)."""
        data = _b(data)
        entries = _b(dict_entries)
        if flate:
            data = zlib.compress(data)
            entries = b"/Filter /FlateDecode " + entries
        n = len(data) if length is None else length
        self.offsets[num] = (self.pos(), gen)
        self.raw("%d %d obj\n<< " % (num, gen)).raw(entries).raw(" /Length %s >>\nstream\n" % n)
        self.raw(data).raw("\nendstream\nendobj\n")
        return self

    def object_stream(self, num, members, flate=True, extends=None):
        """An object stream holding members, a list of (number, body)."""
        header, bodies = [], b""
        for i, (n, body) in enumerate(members):
            header.append("%d %d" % (n, len(bodies)))
            bodies += _b(body) + b"\n"
            self.compressed[n] = (num, i)
        head = (" ".join(header) + "\n").encode()
        extra = "/Type /ObjStm /N %d /First %d" % (len(members), len(head))
        if extends:
            extra += " /Extends %s" % extends
        return self.stream(num, extra, head + bodies, flate=flate)

    # -- cross-reference sections -----------------------------------------
    def _entries(self, numbers):
        rows = []
        for n in numbers:
            if n in self.offsets:
                off, gen = self.offsets[n]
                rows.append((n, "n", off, gen))
            else:
                rows.append((n, "f", 0, 65535 if n == 0 else 0))
        return rows

    def xref(self, sections=None, size=None):
        """A classic table. sections: list of (first, [numbers...]) in the
        order to write; by default one section 0..max of what is known."""
        if sections is None:
            top = max(list(self.offsets) + [0])
            sections = [(0, list(range(0, top + 1)))]
        self.prev_xref, self.last_xref = self.last_xref, self.pos()
        self.raw("xref\n")
        for first, numbers in sections:
            self.raw("%d %d\n" % (first, len(numbers)))
            for n, kind, off, gen in self._entries(numbers):
                self.raw("%010d %05d %s \n" % (off, gen, kind))
        return self

    def xref_begin(self):
        """Starts a classic table whose subsections follow by xref_entries."""
        self.prev_xref, self.last_xref = self.last_xref, self.pos()
        return self.raw("xref\n")

    def xref_entries(self, first, entries):
        """A classic subsection from explicit (offset, gen, 'n'|'f') rows."""
        self.raw("%d %d\n" % (first, len(entries)))
        for off, gen, kind in entries:
            self.raw("%010d %05d %s \n" % (off, gen, kind))
        return self

    def trailer(self, entries, size=None, prev=True):
        """Trailer dictionary; /Size and /Prev are added unless given."""
        entries = _b(entries)
        if size is None and b"/Size" not in entries:
            size = max(list(self.offsets) + list(self.compressed) + [0]) + 1
        text = b"trailer\n<< "
        if size is not None:
            text += b"/Size %d " % size
        if prev and self.prev_xref is not None and b"/Prev" not in entries:
            text += b"/Prev %d " % self.prev_xref
        self.raw(text + entries + b" >>\n")
        return self

    def xref_stream(self, num, trailer_entries, numbers=None, widths=(1, 4, 2), flate=True):
        """A cross-reference stream covering numbers (default 0..num)."""
        if numbers is None:
            numbers = list(range(0, num + 1))
        at = self.pos()
        self.offsets[num] = (at, 0)
        rows = b""
        for n in numbers:
            if n in self.compressed:
                f = (2, self.compressed[n][0], self.compressed[n][1])
            elif n in self.offsets:
                f = (1, self.offsets[n][0], self.offsets[n][1])
            else:
                f = (0, 0, 65535 if n == 0 else 0)
            for value, width in zip(f, widths):
                rows += value.to_bytes(width, "big") if width else b""
        index, start, prev = [], None, None
        for n in numbers:
            if start is None or n != prev + 1:
                index.append([n, 0])
            index[-1][1] += 1
            start, prev = n, n
        size = max(numbers) + 1
        entries = "/Type /XRef /Size %d /W [%d %d %d] /Index [%s] " % (
            size, widths[0], widths[1], widths[2], " ".join("%d %d" % (a, c) for a, c in index))
        if self.last_xref is not None and "/Prev" not in trailer_entries:
            entries += "/Prev %d " % self.last_xref
        self.prev_xref, self.last_xref = self.last_xref, at
        return self.stream(num, entries + trailer_entries, rows, flate=flate)

    def startxref(self, offset=None):
        self.raw("startxref\n%d\n%%%%EOF\n" % (self.last_xref if offset is None else offset))
        return self

    def data(self):
        return bytes(self.out)


def simple_document(contents, media_box="0 0 612 792", version="1.4", extra_catalog="", resources="<< >>"):
    """A plain file with one page per content stream; objects 1 catalog,
    2 page tree, then a page and its content for each page."""
    b = PdfBuilder().header(version)
    kids = " ".join("%d 0 R" % (3 + 2 * i) for i in range(len(contents)))
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R %s>>" % extra_catalog)
    b.obj(2, "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(contents)))
    for i, content in enumerate(contents):
        page, stream = 3 + 2 * i, 4 + 2 * i
        b.obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Resources %s /Contents %d 0 R >>"
              % (media_box, resources, stream))
        b.stream(stream, "", content)
    b.xref().trailer("/Root 1 0 R").startxref()
    return b.data()


def numbered_document(objs, streams=None, trailer="/Root 1 0 R", version="1.4", binary=False, swap=None):
    """A file of objects 1..n in number order with one classic
    cross-reference table, n the highest number given. objs holds the
    bodies (bytes or text): a list for 1..n, or a dict by number; streams
    maps numbers to (dictionary entries before /Length, data); a number in
    neither is written as null. trailer holds the trailer's entries after
    /Size; binary adds the comment line of high bytes after the header;
    swap names two objects whose table entries trade places (a damaged file)."""
    if not isinstance(objs, dict):
        objs = dict(enumerate(objs, 1))
    streams = streams or {}
    last = max(list(objs) + list(streams))
    out = bytearray(b"%%PDF-%s\n" % _b(version))
    if binary:
        out += b"%\xe2\xe3\xcf\xd3\n"
    offsets = {}
    for i in range(1, last + 1):
        offsets[i] = len(out)
        if i in streams:
            extra, data = streams[i]
            body = b"<< " + _b(extra) + b"/Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
        else:
            body = _b(objs.get(i, "null"))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    if swap:
        a, b = swap
        offsets[a], offsets[b] = offsets[b], offsets[a]
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (last + 1)
    for i in range(1, last + 1):
        out += b"%010d 00000 n \n" % offsets[i]
    out += b"trailer\n<< /Size %d " % (last + 1) + _b(trailer) + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def stream_body(d, data, length=None):
    """A stream object's body: d is the whole dictionary ("<< ... >>"),
    /Length goes at its end. length None states the true length, False
    states none, anything else is written as the /Length value."""
    d = _b(d)
    assert d.endswith(b">>")
    if length is None:
        length = b"%d" % len(data)
    head = d[:-2] + (b" /Length " + _b(length) if length is not False else b"") + b" >>"
    return head + b"\nstream\n" + data + b"\nendstream"

if __name__ == "__main__":
    import sys
    sys.stdout.buffer.write(simple_document(["0 0 m 100 100 l S"]))
