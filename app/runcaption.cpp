/*
 * Turns the counts of a search run into text: a caption that has to fit a pixel width, and full
 * sentences without that limit. Both functions look at Finished first and at StoppedInside only
 * for a stopped run. The caption's widths are measured with the caller's metrics, so these must
 * belong to the font that draws it.
 */
#include "runcaption.h"

#include "bytetext.h"

#include <QFontMetrics>
#include <QStringList>

namespace {

QString LastName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return ToQString(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The first wording that fits, else the last one cut at its end.
QString FirstThatFits(const QStringList& wordings, const QFontMetrics& metrics, int room) {
    // The first fit wins, so callers list the wordings from longest to shortest; the list must not
    // be empty, since the last one is the fallback.
    for (const QString& wording : wordings)
        if (metrics.horizontalAdvance(wording) <= room)
            return wording;
    return metrics.elidedText(wordings.back(), Qt::ElideRight, room);
}

} // namespace

QString RunCaption(const TRunCounts& counts, const QFontMetrics& metrics, int room) {
    const QString searched = QString::number(counts.Searched);
    const QString found = QString::number(counts.Found);
    // The total here is Searched, not Found: 3 listed and 120 searched give "Results: 3 of 120
    // archives".
    if (counts.Finished) {
        const QString listed = QString::number(counts.Listed);
        return FirstThatFits({QStringLiteral("Results: %1 of %2 archives").arg(listed, searched),
                              QStringLiteral("Results: %1 of %2").arg(listed, searched),
                              QStringLiteral("%1 of %2").arg(listed, searched)},
                             metrics, room);
    }
    const QStringList stoppedAfter = {QStringLiteral("Stopped after %1 of %2 archives").arg(searched, found),
                                      QStringLiteral("Stopped after %1 of %2").arg(searched, found),
                                      QStringLiteral("Stopped: %1 of %2").arg(searched, found)};
    if (counts.StoppedInside.empty())
        return FirstThatFits(stoppedAfter, metrics, room);
    // Which archive was left unfinished matters more than the word "archives": the name is cut in
    // the middle, keeping its start and its extension, before the caption falls back to the count.
    const QString around = QStringLiteral("Stopped in %1: %2 of %3");
    const QString name = LastName(counts.StoppedInside);
    // An empty name measures the fixed words and numbers alone: if they take 220 of 300 pixels,
    // the name gets 80.
    const int nameRoom = room - metrics.horizontalAdvance(around.arg(QString(), searched, found));
    const QString shownName = metrics.elidedText(name, Qt::ElideMiddle, nameRoom);
    // An uncut name passes at any length, a cut one only with four characters or more, counting
    // the ellipsis. Filling all places in one call keeps a "%2" inside a name from being replaced.
    if (shownName == name || shownName.size() >= 4)
        return around.arg(shownName, searched, found);
    return FirstThatFits(stoppedAfter, metrics, room);
}

QString RunCaptionDetails(const TRunCounts& counts) {
    const QString listed = QString::number(counts.Listed);
    if (counts.Finished)
        return QStringLiteral("Every archive was searched: %1 of the %2 hold the text.")
            .arg(listed, QString::number(counts.Searched));
    QString details = QStringLiteral("The search was stopped. %1 of the %2 archives found so far were searched to "
                                     "the end; %3 of them hold the text.")
                          .arg(QString::number(counts.Searched), QString::number(counts.Found), listed);
    // The whole path is given here, where the caption has only the last name.
    if (!counts.StoppedInside.empty())
        details += QStringLiteral(" It was stopped inside %1, which was not searched to its end and is not listed.")
                       .arg(ToQString(counts.StoppedInside));
    return details;
}
