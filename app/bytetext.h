#pragma once

#include <QFile>
#include <QString>
#include <string>

// Paths, patterns and texts are bytes inside; the controls show and take QString. These are the
// only crossings, so names that are not valid UTF-8 still round-trip.
inline QString ToQString(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}
inline std::string ToBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}
