#pragma once

#include <QPixmap>

// The program's picture: a magnifying glass over a zipped folder, drawn rather than shipped.
QPixmap ProgramPicture(int size);
