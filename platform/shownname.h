#pragma once

#include <QFile>
#include <QString>
#include <string>

// Names and paths are bytes inside the lists; this is where they become text on screen. The bytes
// themselves are kept beside each row, so a name that is not valid UTF-8 still opens.
inline QString ShownName(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}
