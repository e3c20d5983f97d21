#!/usr/bin/python3
"""Writes the CID-to-Unicode files of the character collections: one line per
CID, starting at CID 0, holding the CID's Unicode value in hexadecimal (0000
when it has none). Read from the collection's cid2code.txt.

Usage: gen_cid_to_unicode.py CMAP-RESOURCES-DIR OUTPUT-DIR
Writes OUTPUT-DIR/<collection> for each collection found.
"""
import os
import sys

# Collection folder prefix and its Unicode columns in cid2code.txt: the
# UCS-2 column gives the usual value of a CID (U+0020 for the space, where
# the UTF-32 column lists U+00A0 first); the UTF-32 column fills in the
# CIDs beyond the BMP.
COLLECTIONS = [
    ('Adobe-CNS1', 'UniCNS-UCS2', 'UniCNS-UTF32'),
    ('Adobe-GB1', 'UniGB-UCS2', 'UniGB-UTF32'),
    ('Adobe-Japan1', 'UniJIS-UCS2', 'UniJIS-UTF32'),
    ('Adobe-Korea1', 'UniKS-UCS2', 'UniKS-UTF32'),
]


def find_folder(root, collection):
    for entry in sorted(os.listdir(root)):
        if entry.startswith(collection + '-') and os.path.isfile(os.path.join(root, entry, 'cid2code.txt')):
            return os.path.join(root, entry)
    return None


def is_radical(u):
    # Kangxi Radicals and CJK Radicals Supplement: cid2code.txt lists these
    # before the ideograph for CIDs such as U+65E5 (listed "2f47,65e5");
    # the ideograph is what text extraction must give.
    return 0x2e80 <= u <= 0x2fdf


def first_code(field, vertical):
    # Codes marked "v" are those of the vertical forms.
    codes = [int(c.rstrip('v'), 16) for c in field.split(',') if c != '*' and c.endswith('v') == vertical]
    for u in codes:
        if not is_radical(u):
            return u
    return codes[0] if codes else 0


def unicode_values(path, columns):
    values = {}
    cols = None
    with open(path, encoding='ascii') as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('#') or not line:
                continue
            fields = line.split('\t')
            if fields[0] == 'CID':
                cols = [fields.index(c) for c in columns]
                continue
            # A vertical form extracts as the character it stands for.
            value = 0
            for vertical in (False, True):
                for col in cols:
                    value = value or first_code(fields[col], vertical)
            values[int(fields[0])] = value
    return [values.get(cid, 0) for cid in range(max(values) + 1)]


def main():
    root, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    for collection, *columns in COLLECTIONS:
        folder = find_folder(root, collection)
        if folder is None:
            continue
        values = unicode_values(os.path.join(folder, 'cid2code.txt'), columns)
        with open(os.path.join(out_dir, collection), 'w', newline='\n') as f:
            for v in values:
                f.write('%04x\n' % v)


if __name__ == '__main__':
    main()
