#!/usr/bin/env python3
"""Makes the two archives that are all entries, each in a folder of its own next to an ordinary
archive that must still be listed after it:

    OUT/empty-members/a-heavy.zip   COUNT empty members, f0000000.txt ...
    OUT/empty-members/b-plain.zip   one member holding TEXT
    OUT/folders/a-heavy.zip         FOLDERS folders, each holding one empty file, d00000/empty.txt ...
    OUT/folders/b-plain.zip         one member holding TEXT

Members are stored, with a zip64 end record when the count does not fit 16 bits. The archives are
written directly, without zipfile, so that a million entries take seconds and little memory.

    bench/make_entry_heavy.py OUT [--count 1000000] [--folders 60000] [--text invoice]
"""

import argparse
import os
import struct
import zlib

DOS_TIME, DOS_DATE = 0, (2024 - 1980) << 9 | 1 << 5 | 1


def write_zip(path, members):
    """members: iterable of (name bytes, data bytes), all stored."""
    central = bytearray()
    count = 0
    with open(path, 'wb') as out:
        offset = 0
        for name, data in members:
            crc = zlib.crc32(data)
            fields = (20, 0, 0, DOS_TIME, DOS_DATE, crc, len(data), len(data), len(name))
            local = struct.pack('<4sHHHHHIIIHH', b'PK\x03\x04', *fields, 0) + name + data
            out.write(local)
            central += struct.pack('<4sHHHHHHIIIHHHHHII', b'PK\x01\x02', 20, *fields, 0, 0, 0, 0, 0o100644 << 16,
                                   offset) + name
            offset += len(local)
            count += 1
        out.write(central)
        directory_at = offset
        end_at = directory_at + len(central)
        if count >= 0xFFFF:
            out.write(struct.pack('<4sQHHIIQQQQ', b'PK\x06\x06', 44, 45, 45, 0, 0, count, count, len(central),
                                  directory_at))
            out.write(struct.pack('<4sIQI', b'PK\x06\x07', 0, end_at, 1))
            count = 0xFFFF
        out.write(struct.pack('<4sHHHHIIH', b'PK\x05\x06', 0, 0, count, count, len(central), directory_at, 0))


def make_pair(folder, heavy_members, text):
    os.makedirs(folder, exist_ok=True)
    write_zip(os.path.join(folder, 'a-heavy.zip'), heavy_members)
    write_zip(os.path.join(folder, 'b-plain.zip'), [(b'notes.txt', b'first line\nan %s here\n' % text)])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('out')
    parser.add_argument('--count', type=int, default=1_000_000, help='empty members of the first archive')
    parser.add_argument('--folders', type=int, default=60_000, help='folders of the second archive')
    parser.add_argument('--text', default='invoice', help='what the ordinary archives hold')
    args = parser.parse_args()
    text = args.text.encode()
    make_pair(os.path.join(args.out, 'empty-members'), ((b'f%07d.txt' % i, b'') for i in range(args.count)), text)
    make_pair(os.path.join(args.out, 'folders'), ((b'd%05d/empty.txt' % i, b'') for i in range(args.folders)), text)


if __name__ == '__main__':
    main()
