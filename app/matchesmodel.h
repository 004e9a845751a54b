#pragma once

#include "matchlisting.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The rows of a matches window: member, line number and line, with the part that matched marked.
// Besides matching lines there are rows for a member listed without lines (empty search text),
// for lines left out, and for problems. Rows past the list's limit are only counted, in one last
// row.
class TMatchesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { MemberColumn, LineColumn, TextColumn, ColumnCount };
    // The text column's marked part, in UTF-16 units of its display text.
    static constexpr int MarkBeginRole = Qt::UserRole;
    static constexpr int MarkLengthRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    void AddMember(const TMemberMatches& member);
    void AddProblem(const QString& text);

    // The stored name of the member a row belongs to (through the levels); empty for a row that
    // belongs to none.
    const std::string& MemberAt(int row) const;
    // The row is a matching line (of a member, or of the document that the archive is).
    bool HoldsMatch(int row) const;
    // Matching lines in all, those counted but not listed, and members with a match.
    std::uint64_t MatchingLines() const { return FMatchingLines; }
    std::uint64_t MatchingMembers() const { return FMatchingMembers; }
    // "member<TAB>line number<TAB>line" for each matching line among `rows` (every listed one
    // when `rows` is empty), one per line, as shown.
    QString CopyText(std::vector<int> rows) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct TRow {
        std::string MemberBytes;
        QString Member;
        std::uint64_t Line = 0; // 0: a row that is not a matching line
        QString Text;
        int MarkBegin = 0, MarkLength = 0;
        bool Note = false; // lines left out, or a problem
    };
    void Append(TRow row);
    void UpdateLeftOutRow();

    std::vector<TRow> FRows;
    std::uint64_t FMatchingLines = 0, FMatchingMembers = 0;
    // Past the row limit: what was not listed, in the last row.
    std::uint64_t FLinesNotListed = 0, FMembersNotListed = 0;
    bool FLeftOutRow = false;
};
