/*
 * Checks how search hits are presented: the text of a hit's tool tip, the rows of a
 * TResultListBox, and its scrolling while rows arrive. The tip tests call HitToolTipText directly
 * with hand-made hits. The fixture fills one list whose rows are then read back by number. The
 * last test needs a shown box and a running event loop, since following the newest row happens
 * with a delay.
 */
#include "resultlistbox.h"

#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(HitToolTipTest, NamesTheMemberAndShowsItsLineReadably) {
    const std::string longLine(300, 'x');
    struct Case {
        const char* name;
        TArchiveHit hit;
        QString expected;
    };
    // The control character case passes a length of 8 because a plain C string would end at the
    // NUL after three characters. In the broken case, C3 lacks its second byte, C0 AF is an
    // overlong form and ED A0 80 stands for a surrogate, so every one of those bytes is shown as
    // an escape.
    const Case cases[] = {
        {"member and line", {"docs/b.txt", "total due", false, false}, u"Found in: docs/b.txt\nLine: total due"_qs},
        {"empty search text: the member alone", {"a.txt", "", false, false}, u"Found in: a.txt"_qs},
        {"tab, NUL, carriage return and DEL made visible",
         {"m.txt", std::string("a\tb\0c\rd\x7f", 8), false, false},
         u"Found in: m.txt\nLine: a\u2409b\u2400c\u240Dd\u2421"_qs},
        {"member name that is not UTF-8",
         {"caf\xe9/r\xc3\xa9sum\xc3\xa9.txt", "x", false, false},
         u"Found in: caf\\xE9/r\u00e9sum\u00e9.txt\nLine: x"_qs},
        {"broken and overlong sequences are bytes, not text",
         {"\xc3(\xc0\xaf\xed\xa0\x80", "", false, false},
         u"Found in: \\xC3(\\xC0\\xAF\\xED\\xA0\\x80"_qs},
        {"line cut by the finder on both sides",
         {"m.txt", "middle", true, true},
         u"Found in: m.txt\nLine: \u2026middle\u2026"_qs},
        {"long line trimmed",
         {"m.txt", longLine, false, false},
         u"Found in: m.txt\nLine: "_qs + QString(MaxToolTipLineLength, u'x') + u"\u2026"_qs},
        {"a line break inside the member name cannot add a line",
         {"a\nb.txt", "", false, false},
         u"Found in: a\u240Ab.txt"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HitToolTipText(c.hit).toStdString(), c.expected.toStdString());
    }
}

TEST(HitToolTipTest, TrimmingNeverSplitsACharacter) {
    // A 4-byte character takes two UTF-16 units; one that straddles the limit goes whole.
    const std::string line = std::string(MaxToolTipLineLength - 1, 'x') + "\xf0\x9f\x98\x80" + "yyy";
    const QString tip = HitToolTipText({"m.txt", line, false, false});
    // The x's leave one unit below the limit and the character needs two, so it is dropped whole
    // and the ellipsis follows the last x.
    EXPECT_TRUE(tip.endsWith(QString(MaxToolTipLineLength - 1, u'x') + u"\u2026"_qs)) << tip.toStdString();
}

// A folder, an archive whose name begins with "[" and one after it, then a second folder.
class ResultListBoxTest : public ::testing::Test {
protected:
    // The order matters: an archive row belongs to the folder row added last before it, which is
    // where FullPath gets its folder.
    void SetUp() override {
        Box.AddFolderRow("/data/");
        Box.AddArchiveRow("[2024] taxes.zip", {"t.txt", "", false, false});
        Box.AddArchiveRow("b.zip", {"b.txt", "<b>bold</b>", false, false});
        Box.AddFolderRow("/caf\xe9/");
        Box.AddArchiveRow("r\xe9sum\xe9.zip", {"m.txt", "", false, false});
    }
    TResultListBox Box;
};

TEST_F(ResultListBoxTest, RowsKeepTheirKindBytesAndFolder) {
    struct Case {
        // Row 1 starts with "[" just as folder rows do, so the kind cannot be worked out from the
        // row's text.
        int row;
        TResultKind kind;
        std::string rowBytes, fullPath;
    };
    const Case cases[] = {
        {0, TResultKind::Folder, "[/data/]", "/data/"},
        {1, TResultKind::Archive, "[2024] taxes.zip", "/data/[2024] taxes.zip"},
        {2, TResultKind::Archive, "b.zip", "/data/b.zip"},
        {3, TResultKind::Folder, "[/caf\xe9/]", "/caf\xe9/"},
        {4, TResultKind::Archive, "r\xe9sum\xe9.zip", "/caf\xe9/r\xe9sum\xe9.zip"},
    };
    ASSERT_EQ(Box.count(), 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(Box.Kind(c.row), c.kind);
        EXPECT_EQ(Box.RowBytes(c.row), c.rowBytes);
        EXPECT_EQ(Box.FullPath(c.row), c.fullPath);
        // The text is only a decoded view of the name. RowBytes is compared separately because
        // bytes that are not UTF-8 may not survive decoding.
        EXPECT_EQ(Box.item(c.row)->text(), QFile::decodeName(QByteArray::fromStdString(c.rowBytes)));
    }
}

TEST_F(ResultListBoxTest, ToolTipsShowTheFolderOrTheHitAsPlainText) {
    EXPECT_TRUE(Box.item(0)->toolTip().contains(u"/data/"_qs));
    EXPECT_TRUE(Box.item(3)->toolTip().contains(u"/caf\\xE9/"_qs));
    const QString archiveTip = Box.item(2)->toolTip();
    EXPECT_TRUE(archiveTip.contains(u"Found in: b.txt"_qs));
    // Qt renders tool tips that look like rich text, so markup in a found line has to arrive
    // escaped.
    EXPECT_TRUE(archiveTip.contains(u"&lt;b&gt;bold&lt;/b&gt;"_qs)) << "a line is shown, never rendered";
}

TEST(ResultListBoxFollowTest, FollowsNewRowsUntilTheUserScrollsAwayAndAfterComingBack) {
    TResultListBox box;
    box.resize(193, 417);
    box.show();
    QScrollBar* bar = box.verticalScrollBar();
    int added = 0;
    // The running number keeps names distinct across calls. The wait gives a delayed scroll time
    // to happen, without which the check that the bar stayed at 0 could pass too early.
    const auto addRows = [&](int rows) {
        for (int i = 0; i < rows; ++i)
            box.AddArchiveRow(std::string("a").append(std::to_string(added++)).append(".zip"), {});
        QTest::qWait(3 * TResultListBox::PaintInterval);
    };
    // A busy machine may paint later than asked; following must happen, however late.
    const auto atEnd = [bar] {
        // Before the rows are laid out, value and maximum are both 0, which would pass for being
        // at the end.
        return QTest::qWaitFor([bar] { return bar->maximum() > 0 && bar->value() == bar->maximum(); });
    };
    box.AddFolderRow("/data/");
    addRows(100);
    EXPECT_TRUE(atEnd()) << "the newest row is in view";

    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    addRows(50);
    EXPECT_EQ(bar->value(), 0) << "a user who scrolled away stays where they are";

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    addRows(50);
    EXPECT_TRUE(atEnd()) << "back at the end, the list follows again";

    // Scrolling away first shows that clear() itself brings following back.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    box.clear();
    addRows(100);
    EXPECT_TRUE(atEnd()) << "a cleared list follows again";
}

} // namespace
