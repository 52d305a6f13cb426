#!/usr/bin/env python3
"""Writes expected.tsv for a JAM fixture set from the field-by-field dump that
came with it (stored/<set>.json of the fixture folder).

Usage: derive_expected.py <dump.json> <base dir> <out.tsv>

One line per message, in base order, bytes in code page 866, fields separated by
a tab: area, number, sender, recipient, subject, date written, date arrived
(YYYY-MM-DD HH:MM:SS), size of the loaded text.

The loaded text is rebuilt as the base presents it: a line (CR-ended, at most 255
characters) for each MSGID, REPLYID, PID, FTSKLUDGE and FLAGS subfield in subfield
order, the stored body, then the Via, SEEN-BY and PATH lines; when the OADDRESS
subfield has a zone, the MSGID line is rewritten with that address (point only
when not 0) keeping its serial, or one is added with an eight-digit serial.

Lengths are signed 32-bit: a negative SubfieldLen holds no subfield, a negative
TxtLen no body; subfields are taken while they start below SubfieldLen and lie
inside the header as the file holds it, and the body only as far as the .JDT file
goes (this matters for the damaged set only).
"""
import os
import json
import sys


def cut(s):
    return s[:255]


def parse_addr(text):
    """Zone, net, node, point of a Zone:Net/Node[.Point][@domain] text, or None."""
    text = text.split('@', 1)[0]
    if not text or any(c not in '-./:0123456789' for c in text):
        return None
    if ':' not in text or '/' not in text:
        return None
    words = [w for w in text.replace('.', ' ').replace('/', ' ').replace(':', ' ').split(' ') if w]
    nums = []
    for w in words[:4]:
        try:
            nums.append(int(w))
        except ValueError:
            nums.append(0)
    while len(nums) < 4:
        nums.append(0)
    return nums


def addr_str(a):
    s = '%d:%d/%d' % (a[0], a[1], a[2])
    return s + ('.%d' % a[3] if a[3] else '')


PREFIX = {4: '\x01MSGID: ', 5: '\x01REPLY: ', 7: '\x01PID: ', 2000: '\x01', 2003: '\x01FLAGS: ',
          8: '\x01Via ', 2001: 'SEEN-BY: ', 2002: '\x01PATH: '}


def signed(v):
    return v - (1 << 32) if v >= (1 << 31) else v


def taken_subfields(m, jhr_size):
    limit = min(12288, jhr_size - m['hdr_offset'] - 76)
    sublen = signed(m['subfield_len'])
    out, pos = [], 0
    for s in m['subfields']:
        if pos >= sublen or s['name'] == 'TRUNCATED':
            break
        n = len(s['data'].encode('cp866'))
        if limit - pos < 8 or n > limit - pos - 8:
            break
        out.append(s)
        pos += 8 + n
    return out


def body_len(m, jdt_size):
    return max(0, min(signed(m['txt_len']), jdt_size - signed(m['txt_offset'])))


def names(sfs):
    got = {2: '', 3: '', 6: ''}
    for s in sfs:
        if s['id'] in got:
            got[s['id']] = cut(s['data'])
    return got[2], got[3], got[6]


def text_size(m, sfs, jdt_size):
    lines = [cut(PREFIX[s['id']] + cut(s['data'])) for s in sfs if s['id'] in (4, 5, 7, 2000, 2003)]
    size = sum(len(l) + 1 for l in lines)
    size += body_len(m, jdt_size)
    for kind in (8, 2001, 2002):
        size += sum(len(cut(PREFIX[kind] + cut(s['data']))) + 1 for s in sfs if s['id'] == kind)
    orig = [0, 0, 0, 0]
    for s in sfs:
        if s['id'] == 0:
            a = parse_addr(cut(s['data']))
            if a is not None:
                orig = a
    if orig[0] != 0:
        old = next((l for l in lines if l.startswith('\x01MSGID:')), None)
        if old is not None:
            words = [w for w in old[:254].split(' ') if w]
            serial = words[2] if len(words) > 2 else ''
            new = '\x01MSGID: ' + addr_str(orig) + ' ' + serial
            size += len(new) - len(old)
        else:
            size += len('\x01MSGID: ' + addr_str(orig) + ' ') + 8 + 1
    return size


def main():
    dump = json.load(open(sys.argv[1], encoding='utf-8'))
    files = {f.lower(): os.path.join(sys.argv[2], f) for f in os.listdir(sys.argv[2])}
    out = []
    for area, base in dump.items():
        jhr = os.path.getsize(files[area.lower() + '.jhr'])
        jdt = os.path.getsize(files[area.lower() + '.jdt'])
        for m in base['messages']:
            sfs = taken_subfields(m, jhr)
            sender, recipient, subject = names(sfs)
            fields = [area, str(m['num']), sender, recipient, subject,
                      m['date_written'] or '1970-01-01 00:00:00',
                      m['date_processed'] or '1970-01-01 00:00:00',
                      str(text_size(m, sfs, jdt))]
            out.append('\t'.join(fields))
    with open(sys.argv[3], 'wb') as f:
        f.write(('\n'.join(out) + '\n').encode('cp866'))


main()
