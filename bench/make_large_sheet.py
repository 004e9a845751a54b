#!/usr/bin/env python3
"""Writes a workbook whose one sheet holds CELLS cells (default a million), half of them shared
strings, half numbers, and the word "needle" in the last cell only: reading it must stream the
sheet, holding no more than its shared strings.
    bench/make_large_sheet.py PATH [CELLS]
Then, for example: /usr/bin/time -v build/cli/glimber-find -v -m '*.xlsx' needle FOLDER"""

import sys
import zipfile

path = sys.argv[1]
cells = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
columns = 20
S = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
strings = 1000


def column(n):
    letters = ''
    while n > 0:
        n, rest = divmod(n - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as out:
    out.writestr('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    out.writestr('_rels/.rels', f'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                                f'<Relationship Id="r1" Type="{R}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    out.writestr('xl/workbook.xml', f'<workbook {S} xmlns:r="{R}"><sheets><sheet name="Large" sheetId="1" r:id="r1"/>'
                                    '</sheets></workbook>')
    out.writestr('xl/_rels/workbook.xml.rels',
                 f'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                 f'<Relationship Id="r1" Type="{R}/worksheet" Target="worksheets/sheet1.xml"/>'
                 f'<Relationship Id="r2" Type="{R}/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    out.writestr('xl/sharedStrings.xml', f'<sst {S}>' + ''.join(f'<si><t>shared text {i}</t></si>'
                                                                for i in range(strings)) +
                 '<si><t>the needle</t></si></sst>')
    with out.open('xl/worksheets/sheet1.xml', 'w') as sheet:
        sheet.write(f'<worksheet {S}><sheetData>'.encode())
        for row in range(1, cells // columns + 1):
            parts = [f'<row r="{row}">']
            for c in range(1, columns + 1):
                index = (row - 1) * columns + c
                ref = f'{column(c)}{row}'
                if index == cells:
                    parts.append(f'<c r="{ref}" t="s"><v>{strings}</v></c>')
                elif c % 2:
                    parts.append(f'<c r="{ref}" t="s"><v>{index % strings}</v></c>')
                else:
                    parts.append(f'<c r="{ref}"><v>{index}</v></c>')
            parts.append('</row>')
            sheet.write(''.join(parts).encode())
        sheet.write(b'</sheetData></worksheet>')
