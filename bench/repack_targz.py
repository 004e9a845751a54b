#!/usr/bin/env python3
"""Repacks every ZIP archive below SOURCE as a .tar.gz of the same members below TARGET, at the same
relative path (a.zip becomes a.tar.gz), so that the search of compressed tars can be timed against
the same corpus as the ZIP search.

    bench/repack_targz.py SOURCE TARGET
"""

import io
import os
import sys
import tarfile
import zipfile

STAMP = 1704067200


def repack(source, target):
    with zipfile.ZipFile(source) as archive, tarfile.open(target, 'w:gz', compresslevel=6) as out:
        for info in archive.infolist():
            entry = tarfile.TarInfo(info.filename.rstrip('/'))
            entry.mtime = STAMP
            if info.is_dir():
                entry.type, entry.mode = tarfile.DIRTYPE, 0o755
                out.addfile(entry)
                continue
            data = archive.read(info)
            entry.size, entry.mode = len(data), 0o644
            out.addfile(entry, io.BytesIO(data))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = sys.argv[1:]
    count = 0
    for folder, _, files in os.walk(source):
        for name in sorted(files):
            if not name.lower().endswith('.zip'):
                continue
            relative = os.path.relpath(os.path.join(folder, name), source)
            destination = os.path.join(target, relative[:-4] + '.tar.gz')
            os.makedirs(os.path.dirname(destination), exist_ok=True)
            try:
                repack(os.path.join(folder, name), destination)
                count += 1
            except (zipfile.BadZipFile, NotImplementedError, EOFError) as error:
                print(f'{relative}: not repacked ({error})', file=sys.stderr)
    print(f'{count} archives repacked')


if __name__ == '__main__':
    main()
