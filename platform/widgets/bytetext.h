#pragma once

#include <QFile>
#include <QString>
#include <string>

// Paths, patterns and texts are bytes inside; the controls show and take QString, and these are the
// only crossings. Decoding is lossy for bytes that are not UTF-8, so whatever must open later
// (a row's path) keeps its bytes beside the shown text.
inline QString ToQString(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}
inline std::string ToBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}
