#!/usr/bin/env python3
"""Writes the corpus that bench/compare_documents.sh times: FOLDER/documents holds DOCX small word
documents and PDF two-page PDFs; FOLDER/text holds, for each of them, a zip whose one .txt member holds
the same text, a line for each paragraph (or line of the PDF). One document in a hundred holds the
word "needle".
    bench/make_documents_corpus.py FOLDER [DOCX PDF]   (default 1000 200)"""

import os
import random
import sys
import zipfile

VOCABULARY = ('invoice customer order delivery payment account amount total balance number reference date '
              'address street city country telephone contract service product quantity price discount tax '
              'shipping receipt statement letter report meeting project schedule budget summary').split()
CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns="http://schemas.'
                 'openxmlformats.org/package/2006/content-types"><Default Extension="xml" '
                 'ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/'
                 'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
RELS = ('<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/'
        '2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        'relationships/officeDocument" Target="word/document.xml"/></Relationships>')


def paragraphs(rng, count, needle):
    lines = [' '.join(rng.choice(VOCABULARY) for _ in range(rng.randint(8, 14))).capitalize() + '.'
             for _ in range(count)]
    if needle:
        lines[rng.randrange(count)] += ' The needle is here.'
    return lines


def docx(path, lines, rng):
    body = ''
    for line in lines:
        # Split into runs at random, as office programs do.
        cut = rng.randrange(1, len(line))
        body += (f'<w:p><w:pPr><w:pStyle w:val="Normal"/></w:pPr><w:r><w:t xml:space="preserve">{line[:cut]}</w:t>'
                 f'</w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">{line[cut:]}</w:t></w:r></w:p>')
    document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document xmlns:w="http://schemas.'
                f'openxmlformats.org/wordprocessingml/2006/main"><w:body>{body}<w:sectPr/></w:body></w:document>')
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as out:
        out.writestr('[Content_Types].xml', CONTENT_TYPES)
        out.writestr('_rels/.rels', RELS)
        out.writestr('word/document.xml', document)


def pdf(path, pages):
    objects = [b'<< /Type /Catalog /Pages 2 0 R >>', None]
    kids = []
    font = 3 + 2 * len(pages)
    for lines in pages:
        kids.append(f'{len(objects) + 1} 0 R')
        text = b' '.join(b'(' + line.encode('cp1252') + b") '" for line in lines)
        content = b'BT /F1 10 Tf 50 760 Td 12 TL ' + text + b' ET'
        objects.append(f'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} '
                       f'0 R >> >> /Contents {len(objects) + 2} 0 R >>'.encode())
        objects.append(b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream')
    objects.append(b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>')
    objects[1] = f'<< /Type /Pages /Kids [{" ".join(kids)}] /Count {len(kids)} >>'.encode()
    out = bytearray(b'%PDF-1.4\n')
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    out += b''.join(b'%010d 00000 n \n' % offset for offset in offsets)
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    with open(path, 'wb') as f:
        f.write(out)


def text_zip(path, name, lines):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as out:
        out.writestr(name, '\n'.join(lines) + '\n')


def main():
    folder = sys.argv[1]
    docx_count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    pdf_count = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    rng = random.Random(4711)
    os.makedirs(f'{folder}/documents', exist_ok=True)
    os.makedirs(f'{folder}/text', exist_ok=True)
    for i in range(docx_count):
        lines = paragraphs(rng, 25, i % 100 == 7)
        docx(f'{folder}/documents/letter{i:04}.docx', lines, rng)
        text_zip(f'{folder}/text/letter{i:04}.zip', f'letter{i:04}.txt', lines)
    for i in range(pdf_count):
        pages = [paragraphs(rng, 30, i % 100 == 7 and page == 1) for page in range(2)]
        pdf(f'{folder}/documents/scan{i:04}.pdf', pages)
        text_zip(f'{folder}/text/scan{i:04}.zip', f'scan{i:04}.txt', pages[0] + pages[1])


main()
