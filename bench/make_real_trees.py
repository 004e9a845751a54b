#!/usr/bin/env python3
"""Makes the trees that stand for what people's folders hold, for bench/compare_real.sh, the same
bytes on every run:

    photos  stored zips of photo-like members (incompressible bytes), a few of them beside a small
            note that holds the texts looked for: an ASCII, a Latin and a Greek word
    7z      every ZIP below SOURCE repacked as a .7z of the same members (needs 7zz, Debian 7zip)

    bench/make_real_trees.py photos TARGET [--archives N] [--photos-per-archive N] [--photo-size BYTES]
    bench/make_real_trees.py 7z SOURCE TARGET
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

STAMP = (2024, 1, 1, 0, 0, 0)
# The texts planted in the notes: compare_real.sh searches for each.
WORDS = ['invoice', 'müller', 'αθήνα']


def photos(target, archives, per_archive, size):
    rng = random.Random(20240101)
    os.makedirs(target)
    for n in range(archives):
        folder = os.path.join(target, f'album{n // 20:02d}')
        os.makedirs(folder, exist_ok=True)
        with zipfile.ZipFile(os.path.join(folder, f'photos{n:03d}.zip'), 'w', zipfile.ZIP_STORED) as archive:
            for p in range(per_archive):
                info = zipfile.ZipInfo(f'DCIM/IMG_{n:03d}{p:02d}.JPG', date_time=STAMP)
                archive.writestr(info, b'\xff\xd8\xff\xe0' + rng.randbytes(size - 4))
            # One archive in ten also holds a note with the words, in a different case each time.
            if n % 10 == 3:
                info = zipfile.ZipInfo('notes.txt', date_time=STAMP)
                words = [w.upper() if (n // 10) % 2 else w.title() for w in WORDS]
                archive.writestr(info, ('Dear ' + ', '.join(words) + '\n').encode('utf-8'))


def seven_zip(source, target):
    if not shutil.which('7zz'):
        sys.exit('7zz not found: install Debian 7zip')
    for root, _, files in os.walk(source):
        for name in sorted(files):
            if not name.endswith('.zip'):
                continue
            relative = os.path.relpath(os.path.join(root, name), source)
            out = os.path.join(target, relative[:-4] + '.7z')
            os.makedirs(os.path.dirname(out), exist_ok=True)
            with tempfile.TemporaryDirectory() as unpacked:
                with zipfile.ZipFile(os.path.join(root, name)) as archive:
                    archive.extractall(unpacked)
                subprocess.run(['7zz', 'a', '-bso0', '-bsp0', out, '.'], cwd=unpacked, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('kind', choices=['photos', '7z'])
    parser.add_argument('paths', nargs='+')
    parser.add_argument('--archives', type=int, default=60)
    parser.add_argument('--photos-per-archive', type=int, default=6)
    parser.add_argument('--photo-size', type=int, default=3 << 20)
    args = parser.parse_args()
    if args.kind == 'photos':
        photos(args.paths[0], args.archives, args.photos_per_archive, args.photo_size)
    else:
        seven_zip(args.paths[0], args.paths[1])


if __name__ == '__main__':
    main()
