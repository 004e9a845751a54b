/*
 * Turns members and problems, handed over one at a time, into table rows and answers the view's
 * questions about them. AddMember builds rows and passes them to Append until a limit is met; from
 * then on UpdateLeftOutRow keeps one closing row with the totals of what was not listed. Both
 * announce their changes to the view as they make them. The reading methods work on the same
 * FRows, where a line number of 0 sets other rows apart from matching lines.
 */
#include "matchesmodel.h"

#include "archivehit.h"

#include <QFont>
#include <QLocale>

#include <algorithm>

namespace {

// Rows of any kind a window holds at most: the listed lines, and a few more for members and notes.
constexpr std::size_t MaxRows = MaxListedLines + MaxListedLines / 10;

const QString Ellipsis(QChar(u'\u2026'));

// Groups digits as the default locale does: 12345 reads 12,345 in an English one.
QString Count(std::uint64_t n) {
    return QLocale().toString(static_cast<qulonglong>(n));
}

} // namespace

// The totals grow before any limit is applied, so they stay whole when the rows do not. Three
// Lines with LinesLeftOut 5 add 8 to FMatchingLines and, where there is room, make three rows and
// a note about 5 more.
void TMatchesModel::AddMember(const TMemberMatches& member) {
    ++FMatchingMembers;
    FMatchingLines += member.Lines.size() + member.LinesLeftOut;
    // Once lines or rows run out, what follows is only counted, in one last row.
    const bool linesRanOut = member.Lines.empty() && member.LinesLeftOut > 0;
    // The 2 stands for this member's own note and for the closing row. Once FLeftOutRow is set,
    // later members end here too, even one small enough to fit, so the list does not resume after
    // a gap.
    if (FLeftOutRow || linesRanOut || FRows.size() + member.Lines.size() + 2 > MaxRows) {
        FLinesNotListed += member.Lines.size() + member.LinesLeftOut;
        ++FMembersNotListed;
        UpdateLeftOutRow();
        return;
    }
    const QString name = VisibleText(member.Member);
    // Here LinesLeftOut is 0, as the other case has returned above. The row has no line number but
    // keeps the member's bytes, so it can be opened though CopyText skips it.
    if (member.Lines.empty()) {
        Append({member.Member, name, 0, {}, 0, 0, false});
        return;
    }
    for (std::size_t i = 0; i < member.Lines.size(); ++i) {
        const TMatchingLine& line = member.Lines[i];
        // In a document, each line is named by its place too.
        const QString shown =
            i < member.Places.size() ? VisibleText(ShownPlace(member.Member, member.Places[i])) : name;
        // The mark comes as byte offsets, while the view needs UTF-16 units of the shown text.
        // Converting the three pieces separately gives both figures from their lengths. For "ab
        // cd" with the mark from 3 to 5 and CutBefore set, the first piece is the ellipsis and "ab
        // ", so the mark begins at 4 with length 2.
        const std::string& bytes = line.Excerpt.Line;
        const QString before =
            (line.Excerpt.CutBefore ? Ellipsis : QString()) + VisibleText(bytes.substr(0, line.MarkBegin));
        const QString marked = VisibleText(bytes.substr(line.MarkBegin, line.MarkEnd - line.MarkBegin));
        const QString after = VisibleText(bytes.substr(line.MarkEnd)) + (line.Excerpt.CutAfter ? Ellipsis : QString());
        Append({member.Member, shown, line.Number, before + marked + after, static_cast<int>(before.size()),
                static_cast<int>(marked.size()), false});
    }
    if (member.LinesLeftOut > 0)
        Append({member.Member, name, 0,
                Ellipsis + QStringLiteral(" %1 more matching lines in this member").arg(Count(member.LinesLeftOut)), 0,
                0, true});
}

// Problems share the row limit with the lines; through Append, one that comes late still goes in
// above the closing row.
void TMatchesModel::AddProblem(const QString& text) {
    if (FRows.size() < MaxRows)
        Append({{}, {}, 0, text, 0, 0, true});
}

void TMatchesModel::Append(TRow row) {
    // The row that counts what was left out stays last.
    const int at = static_cast<int>(FRows.size()) - (FLeftOutRow ? 1 : 0);
    // Qt must hear of the position before FRows changes and again afterwards, or the view's idea
    // of the rows no longer fits the data.
    beginInsertRows({}, at, at);
    FRows.insert(FRows.begin() + at, std::move(row));
    endInsertRows();
}

void TMatchesModel::UpdateLeftOutRow() {
    TRow row{{},
             {},
             0,
             Ellipsis + QStringLiteral(" %1 more matching lines in %2 more members are not listed")
                            .arg(Count(FLinesNotListed), Count(FMembersNotListed)),
             0,
             0,
             true};
    // This happens while the members not listed had no lines to count, as with an empty search
    // text.
    if (FLinesNotListed == 0)
        row.Text = Ellipsis + QStringLiteral(" %1 more members are not listed").arg(Count(FMembersNotListed));
    if (!FLeftOutRow) {
        // From here on Append inserts one place before the end.
        FLeftOutRow = true;
        const int at = static_cast<int>(FRows.size());
        beginInsertRows({}, at, at);
        FRows.push_back(std::move(row));
        endInsertRows();
        return;
    }
    // The number of rows stays the same, so a change notice for the one cell with text is enough.
    FRows.back() = std::move(row);
    const QModelIndex changed = index(static_cast<int>(FRows.size()) - 1, TextColumn);
    emit dataChanged(changed, changed);
}

bool TMatchesModel::HoldsMatch(int row) const {
    return row >= 0 && row < static_cast<int>(FRows.size()) && FRows[static_cast<std::size_t>(row)].Line > 0;
}

// The result is a reference, hence the static empty string for rows out of range. One into FRows
// holds only until the rows next change.
const std::string& TMatchesModel::MemberAt(int row) const {
    static const std::string none;
    return row >= 0 && row < static_cast<int>(FRows.size()) ? FRows[static_cast<std::size_t>(row)].MemberBytes : none;
}

// Sorting puts the lines in list order whatever order the rows were picked in. An empty list means
// every row, but a list of nothing except notes gives an empty text.
QString TMatchesModel::CopyText(std::vector<int> rows) const {
    if (rows.empty())
        for (int row = 0; row < static_cast<int>(FRows.size()); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    QString text;
    for (const int row : rows) {
        if (row < 0 || row >= static_cast<int>(FRows.size()))
            continue;
        const TRow& r = FRows[static_cast<std::size_t>(row)];
        if (r.Line == 0)
            continue;
        text += r.Member + u'\t' + QString::number(r.Line) + u'\t' + r.Text + u'\n';
    }
    return text;
}

// A table's cells have no children, so a valid parent has no rows.
int TMatchesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TMatchesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TMatchesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(FRows.size()))
        return {};
    const TRow& row = FRows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case MemberColumn:
            return row.Member;
        case LineColumn:
            // A row without a line number shows an empty cell, not 0.
            return row.Line > 0 ? QVariant(static_cast<qulonglong>(row.Line)) : QVariant();
        case TextColumn:
            return row.Text;
        default:
            return {};
        }
    case Qt::ToolTipRole:
        return index.column() == MemberColumn ? row.Member : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == LineColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::FontRole:
        if (row.Note) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    case MarkBeginRole:
        return row.MarkBegin;
    case MarkLengthRole:
        return row.MarkLength;
    default:
        return {};
    }
}

QVariant TMatchesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const captions[] = {"Member", "Line", "Text"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(captions[section]) : QVariant();
}
