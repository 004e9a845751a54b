#!/usr/bin/env python3
"""Makes an archive of COUNT encrypted members, each a copy of the first member of SOURCE (its
encrypted bytes, flags and extra fields as they are, so every copy opens with SOURCE's password),
named m0000000.txt ..., next to an ordinary archive holding TEXT that must still be listed after it:

    OUT/a-heavy.zip   COUNT copies, with a zip64 end record when the count does not fit 16 bits
    OUT/b-plain.zip   one member holding TEXT

    bench/make_encrypted_heavy.py SOURCE OUT [--count 100000] [--text invoice]
"""

import argparse
import os
import struct
import zipfile


def first_member(source):
    """The central header's fields from version needed to size, the extras and the data (with its
    descriptor) of the first member of `source`."""
    raw = open(source, 'rb').read()
    info = zipfile.ZipFile(source).infolist()[0]
    central = raw.rindex(b'PK\1\2', 0, raw.rindex(b'PK\5\6'))
    fixed = raw[central + 6:central + 28]
    name_size, extra_size = struct.unpack('<HH', raw[central + 28:central + 32])
    central_extra = raw[central + 46 + name_size:central + 46 + name_size + extra_size]
    local = info.header_offset
    local_name, local_extra_size = struct.unpack('<HH', raw[local + 26:local + 30])
    local_extra = raw[local + 30 + local_name:local + 30 + local_name + local_extra_size]
    data = raw[local + 30 + local_name + local_extra_size:][:info.compress_size]
    return fixed, local_extra, central_extra, data, bool(info.flag_bits & 8)


def write_heavy(path, source, count):
    fixed, local_extra, central_extra, data, descriptor = first_member(source)
    central = bytearray()
    offset = 0
    with open(path, 'wb') as out:
        for i in range(count):
            name = b'm%07d.txt' % i
            local_fixed = fixed[:10] + bytes(12) if descriptor else fixed
            record = b'PK\3\4' + local_fixed + struct.pack('<HH', len(name), len(local_extra)) + name + local_extra
            record += data + (b'PK\7\x08' + fixed[10:22] if descriptor else b'')
            out.write(record)
            central += b'PK\1\2' + struct.pack('<H', 0x031E) + fixed
            central += struct.pack('<HHHHHII', len(name), len(central_extra), 0, 0, 0, 0, offset) + name + central_extra
            offset += len(record)
        out.write(central)
        if count > 0xFFFF:
            out.write(b'PK\6\6' + struct.pack('<QHHIIQQQQ', 44, 45, 45, 0, 0, count, count, len(central), offset))
            out.write(b'PK\6\7' + struct.pack('<IQI', 0, offset + len(central), 1))
        entries = min(count, 0xFFFF)
        out.write(b'PK\5\6' + struct.pack('<HHHHIIH', 0, 0, entries, entries, len(central), offset, 0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('source')
    parser.add_argument('out')
    parser.add_argument('--count', type=int, default=100000)
    parser.add_argument('--text', default='invoice')
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    write_heavy(os.path.join(args.out, 'a-heavy.zip'), args.source, args.count)
    with zipfile.ZipFile(os.path.join(args.out, 'b-plain.zip'), 'w') as plain:
        plain.writestr('p.txt', args.text + '\n')


if __name__ == '__main__':
    main()
