// The status, debug and debug-log pages: what they show of their tables and what they ask for.
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "engine/informationcenter.h"
#include "protocol/informationframe.h"
#include "ui/debuglogpage.h"
#include "ui/debugpage.h"
#include "ui/filterheader.h"
#include "ui/qrcodeview.h"
#include "ui/statuslistview.h"
#include "ui/statuspage.h"
#include "ui/tablegrid.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A 21 × 21 symbol-like pattern: finder-style squares in three corners and a diagonal.
std::vector<bool> Pattern(int _width)
{
    // Row-major grid of width × width cells; cell (x, y) is at y * width + x, the order SetModules
    // is given.
    std::vector<bool> dark(size_t(_width * _width), false);
    for (int y = 0; y < _width; ++y)
        for (int x = 0; x < _width; ++x) {
            // The three 7 × 7 corner regions (top left, top right, bottom left) get one rule and
            // the rest another. Any fixed mix of dark and light serves, since the tests only need
            // the view to reproduce it cell for cell.
            const bool finder = (x < 7 && y < 7) || (x >= _width - 7 && y < 7) || (x < 7 && y >= _width - 7);
            dark[size_t(y * _width + x)] = finder
                ? (x % 6 == 0 || y % 6 == 0 || (x % 7 >= 2 && y % 7 >= 2 && x % 7 <= 4 && y % 7 <= 4))
                : (x == y || (x * 7 + y * 3) % 5 == 0);
        }
    return dark;
}

QImage Render(QWidget& _widget)
{
    // Magenta is neither black nor white, so any pixel the widget leaves unpainted fails the exact
    // colour check.
    QImage image(_widget.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    _widget.render(&image);
    return image;
}

// Appends and posts one status row. The ASSERTs here end only this helper, not the calling test.
void AddStatusRow(
    TMemTable& _list, int _group, const QString& _key, const QString& _caption, const QString& _text)
{
    ASSERT_TRUE(_list.Append());
    _list.SetFieldValue(QStringLiteral("GROUP.INDEX"), _group);
    _list.SetFieldValue(QStringLiteral("ITEM.KEY"), _key);
    _list.SetFieldValue(QStringLiteral("ITEM.CAPTION"), _caption);
    _list.SetFieldValue(QStringLiteral("ITEM.VALUE.TEXT"), _text);
    ASSERT_TRUE(_list.Post());
}

// Returns false when no row has the key or the row cannot be edited; otherwise it returns what
// Post reports.
bool SetStatusText(TMemTable& _list, const QString& _key, const QString& _text)
{
    if (!_list.Locate(QStringLiteral("ITEM.KEY"), _key) || !_list.Edit())
        return false;
    _list.SetFieldValue(QStringLiteral("ITEM.VALUE.TEXT"), _text);
    return _list.Post();
}

class StatusList : public testing::Test
{
protected:
    void SetUp() override
    {
        m_List.AddField(QStringLiteral("GROUP.INDEX"), ftInteger);
        m_List.AddField(QStringLiteral("ITEM.CAPTION"), ftString, 50);
        m_List.AddField(QStringLiteral("ITEM.KEY"), ftString, 5);
        m_List.AddField(QStringLiteral("ITEM.VALUE"), ftString, 50);
        m_List.AddField(QStringLiteral("ITEM.VALUE.TEXT"), ftString, 50);
        m_List.Open();
        // Five rows in groups 1, 3 and 4, so a view over this table shows three groups.
        Fill();
    }

    void Fill()
    {
        // Bracketing the appends with DisableControls and EnableControls makes them one change for
        // the views, as a query's rebuild is.
        m_List.DisableControls();
        AddStatusRow(
            m_List, 1, QStringLiteral("FWV"), QStringLiteral("Firmware-verzió"), QStringLiteral("3.1.7"));
        AddStatusRow(
            m_List, 1, QStringLiteral("TID"), QStringLiteral("Azonosító"), QStringLiteral("VD-0042-77"));
        AddStatusRow(m_List, 3, QStringLiteral("RFP"), QStringLiteral("Térerő 1"), QStringLiteral("Okay ()"));
        AddStatusRow(m_List, 4, QStringLiteral("IN1"), QStringLiteral("Bejárat"), QStringLiteral("Aktív"));
        AddStatusRow(m_List, 4, QStringLiteral("IN2"), QStringLiteral("Ablak"), QStringLiteral("Szabotázs"));
        m_List.EnableControls();
    }

    // Group caption for the views: group 4 reads "G4".
    static QString GroupCaption(int _group) { return QStringLiteral("G%1").arg(_group); }

    TMemTable m_List { QStringLiteral("mdModuleStatus2") };
};

} // namespace

TEST(QrCodeView, EveryModuleIsAWholeSquareInsideAWhiteQuietZone)
{
    constexpr int width = 21;
    const std::vector<bool> dark = Pattern(width);
    TQrCodeView view;
    view.SetModules(width, dark);
    // 200 / (21 + 8) = 6 pixels a module; an odd size that leaves a remainder gives 5.
    for (const auto& [side, module] : { std::pair { 200, 6 }, std::pair { 157, 5 }, std::pair { 29, 1 } }) {
        SCOPED_TRACE(side);
        view.resize(side, side);
        ASSERT_EQ(view.ModulePixels(), module);
        const QImage image = Render(view);
        const QRect symbol = view.SymbolRect();
        EXPECT_EQ(symbol.width(), module * (width + 8));
        // Centred: the margins differ by a pixel at most.
        EXPECT_LE(qAbs(symbol.left() - (side - symbol.right() - 1)), 1);
        for (int y = symbol.top(); y <= symbol.bottom(); ++y)
            for (int x = symbol.left(); x <= symbol.right(); ++x) {
                // Subtracting 4 turns the pixel's module index into a cell index. A negative index
                // or one of width or more is in the quiet zone and must be white.
                const int mx = (x - symbol.left()) / module - 4;
                const int my = (y - symbol.top()) / module - 4;
                const bool expectDark
                    = mx >= 0 && my >= 0 && mx < width && my < width && dark[size_t(my * width + mx)];
                const QRgb pixel = image.pixel(x, y);
                // Only pure black or pure white passes, so smoothed edges, a greyed pixel or a
                // magenta gap fails. ASSERT stops at the first bad pixel instead of reporting
                // thousands.
                ASSERT_EQ(pixel, expectDark ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;
            }
    }
}

TEST(QrCodeView, WrongSizedModulesClearTheSymbol)
{
    TQrCodeView view;
    view.SetModules(21, Pattern(21));
    EXPECT_FALSE(view.IsEmpty());
    // 20 values cannot fill a 21 × 21 grid (441 cells); the view then holds nothing and asks for
    // no space.
    view.SetModules(21, std::vector<bool>(20, true));
    EXPECT_TRUE(view.IsEmpty());
    EXPECT_EQ(view.minimumSizeHint(), QSize(0, 0));
}

TEST_F(StatusList, GroupsWithTheirRowsAndFramesRenewSingleLines)
{
    TStatusListView view(m_List, &StatusList::GroupCaption);
    // Lets the view's queued work run before it is inspected.
    QCoreApplication::processEvents();
    ASSERT_EQ(view.GroupCount(), 3);
    EXPECT_EQ(view.GroupText(4), QStringLiteral("G4"));
    EXPECT_EQ(view.CaptionText(QStringLiteral("IN2")), QStringLiteral("Ablak"));
    EXPECT_EQ(view.ValueText(QStringLiteral("IN2")), QStringLiteral("Szabotázs"));
    // IN2 is in group 4, the third of groups 1, 3 and 4, so its parent is top-level item 2.
    EXPECT_EQ(view.ItemOfKey(QStringLiteral("IN2"))->parent(), view.topLevelItem(2));

    // A status frame: the one line follows at once, without a rebuild.
    QTreeWidgetItem* line = view.ItemOfKey(QStringLiteral("RFP"));
    ASSERT_TRUE(SetStatusText(m_List, QStringLiteral("RFP"), QStringLiteral("Amazing (-61)")));
    // The same item pointer after the edit shows that the line was updated in place rather than
    // rebuilt.
    EXPECT_EQ(view.ItemOfKey(QStringLiteral("RFP")), line);
    EXPECT_EQ(line->text(1), QStringLiteral("Amazing (-61)"));
}

TEST_F(StatusList, RebuiltListIsShownOnceAndFoldedGroupsStayFolded)
{
    TStatusListView view(m_List, &StatusList::GroupCaption);
    QCoreApplication::processEvents();
    // Folds the third group (group 4) before the rebuild, to check that its state outlives the
    // items being recreated.
    view.topLevelItem(2)->setExpanded(false);
    // A query rebuilds the list row by row; the view follows once it is over.
    while (!m_List.IsEmpty()) {
        m_List.First();
        ASSERT_TRUE(m_List.Delete());
    }
    Fill();
    AddStatusRow(m_List, 7, QStringLiteral("S1S"), QStringLiteral("Központ"), QStringLiteral("Kapcsolódva"));
    QCoreApplication::processEvents();
    // The added group 7 makes four groups; top-level item 2 is group 4 again after the rebuild.
    ASSERT_EQ(view.GroupCount(), 4);
    EXPECT_FALSE(view.topLevelItem(2)->isExpanded());
    EXPECT_TRUE(view.topLevelItem(0)->isExpanded());
    EXPECT_EQ(view.ValueText(QStringLiteral("S1S")), QStringLiteral("Kapcsolódva"));
}

TEST_F(StatusList, PageEncodesTheIdentifierWheneverItChangesAndCanHideTheCode)
{
    TStatusPage page(m_List, &StatusList::GroupCaption);
    QStringList encoded;
    // The fake encoder records each text it is given and always returns the 21-wide pattern.
    // Installing it encodes the current identifier at once.
    page.SetQrEncoder([&encoded](const QString& _text, int& _width, std::vector<bool>& _modules) {
        encoded << _text;
        _width = 21;
        _modules = Pattern(21);
        return true;
    });
    // One entry: the encoder was called only for TID's value.
    EXPECT_EQ(encoded, QStringList({ QStringLiteral("VD-0042-77") }));
    EXPECT_EQ(page.Identifier()->text(), QStringLiteral("VD-0042-77"));
    EXPECT_FALSE(page.QrCode()->IsEmpty());
    // Another line's change does not encode again; the identifier's does.
    ASSERT_TRUE(SetStatusText(m_List, QStringLiteral("FWV"), QStringLiteral("3.1.8")));
    // Changing TID encodes again; the FWV change before it left the list untouched.
    ASSERT_TRUE(SetStatusText(m_List, QStringLiteral("TID"), QStringLiteral("VD-0042-78")));
    EXPECT_EQ(encoded, QStringList({ QStringLiteral("VD-0042-77"), QStringLiteral("VD-0042-78") }));
    // A rebuilt list starts the identifier empty: no code is left from the module before.
    ASSERT_TRUE(SetStatusText(m_List, QStringLiteral("TID"), QString()));
    EXPECT_TRUE(page.QrCode()->IsEmpty());
    EXPECT_TRUE(page.Identifier()->text().isEmpty());

    page.SetQrCodeShown(false);
    EXPECT_TRUE(page.QrCode()->isHidden());

    // The Get status action does not query by itself; it only raises QueryRequested for the window
    // to act on.
    QSignalSpy query(&page, &TStatusPage::QueryRequested);
    page.ActGetStatus()->trigger();
    EXPECT_EQ(query.count(), 1);
}

namespace {

class DebugPages : public testing::Test
{
protected:
    void SetUp() override
    {
        // TYPE holds a channel ID from m_Types, which the grid shows as that channel's caption.
        m_Messages.AddField(QStringLiteral("ARRIVED"), ftDateTime);
        m_Messages.AddField(QStringLiteral("TYPE"), ftInteger);
        m_Messages.AddField(QStringLiteral("EVENT"), ftString, 500);
        m_Messages.AddField(QStringLiteral("IDENTIFIER"), ftInteger);
        m_Messages.Open();
        m_Types.AddField(QStringLiteral("ID"), ftInteger);
        m_Types.AddField(QStringLiteral("KEY"), ftString, 10);
        m_Types.AddField(QStringLiteral("CAPTION"), ftString, 25);
        m_Types.Open();
        int id = 0;
        // IDs 0 to 3 in this order, so a message of type i % 4 shows DEBUG, MSG, GSMA or GSMB.
        for (const char* key : { "DEBUG", "MSG", "GSMA", "GSMB" }) {
            ASSERT_TRUE(m_Types.Append());
            m_Types.SetFieldValue(QStringLiteral("ID"), id++);
            m_Types.SetFieldValue(QStringLiteral("KEY"), QLatin1String(key));
            m_Types.SetFieldValue(QStringLiteral("CAPTION"), QLatin1String(key));
            ASSERT_TRUE(m_Types.Post());
        }
        m_Log.AddField(QStringLiteral("TIMESTAMP"), ftString, 25);
        m_Log.AddField(QStringLiteral("TEXT"), ftString, 125);
        m_Log.Open();
    }

    void AddMessage(int _type, int _identifier, const QString& _event)
    {
        ASSERT_TRUE(m_Messages.Append());
        // Every message gets the same arrival time with milliseconds, so cell text can be compared
        // exactly, milliseconds included.
        m_Messages.SetFieldValue(
            QStringLiteral("ARRIVED"), QDateTime(QDate(2026, 12, 13), QTime(15, 30, 1, 250)));
        m_Messages.SetFieldValue(QStringLiteral("TYPE"), _type);
        m_Messages.SetFieldValue(QStringLiteral("IDENTIFIER"), _identifier);
        m_Messages.SetFieldValue(QStringLiteral("EVENT"), _event);
        ASSERT_TRUE(m_Messages.Post());
    }

    TMemTable m_Messages { QStringLiteral("mdDebug") };
    TMemTable m_Types { QStringLiteral("mdDebugTypes") };
    TMemTable m_Log { QStringLiteral("mdDebugLog") };
};

} // namespace

TEST_F(DebugPages, DebugGridNamesTheChannelAndTakesABatchInOneGo)
{
    TDebugPage page(m_Messages, &m_Types);
    page.resize(900, 500);
    page.show();
    QAbstractItemModel* model = page.Grid()->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // All 300 appends inside one Disable/Enable pair reach the model as a single reset and no row
    // insertions.
    m_Messages.DisableControls();
    for (int i = 0; i < 300; ++i)
        AddMessage(i % 4, i, QStringLiteral("line %1").arg(i));
    m_Messages.EnableControls();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_EQ(page.Grid()->RowCount(), 300);
    EXPECT_EQ(
        page.findChild<QLabel*>(QStringLiteral("DebugRowCount"))->text(), Tr(Texts::DebugRowCount).arg(300));
    EXPECT_EQ(page.Grid()->CellText(2, 0), QStringLiteral("2026.12.13 15:30:01.250"));
    // Row 2 has type 2 % 4 = 2, whose caption is GSMA.
    EXPECT_EQ(page.Grid()->CellText(2, 1), QStringLiteral("GSMA"));
    // The channel filter sees the channel's caption.
    page.Grid()->SetFilterText(1, QStringLiteral("gsmb"));
    // The lower-case filter still matches the caption GSMB. Rows with i % 4 == 3 pass, 300 / 4 =
    // 75, and the first of them is i = 3.
    EXPECT_EQ(page.Grid()->RowCount(), 75);
    EXPECT_EQ(page.Grid()->CellText(0, 3), QStringLiteral("line 3"));
}

TEST_F(DebugPages, ChannelAndATLogSwitchesSayWhatTheUserChose)
{
    TDebugPage page(m_Messages, &m_Types);
    const QStringList offered { QStringLiteral("DEBUG"), QStringLiteral("MSG"), QStringLiteral("GSMA"),
        QStringLiteral("GSMB") };
    // The lower-case "debug" still selects DEBUG. The enabled list follows the offered order, not
    // the order asked.
    page.SetChannels(offered, { QStringLiteral("debug"), QStringLiteral("GSMA") });
    EXPECT_EQ(page.EnabledChannels(), QStringList({ QStringLiteral("DEBUG"), QStringLiteral("GSMA") }));
    QSignalSpy channels(&page, &TDebugPage::ChannelsChanged);
    page.ChannelSwitch(QStringLiteral("MSG"))->click();
    ASSERT_EQ(channels.count(), 1);
    // The emitted list is the new full selection, with MSG placed where it stands among the
    // offered channels.
    EXPECT_EQ(channels.at(0).at(0).toStringList(),
        QStringList({ QStringLiteral("DEBUG"), QStringLiteral("MSG"), QStringLiteral("GSMA") }));
    // Setting the state from the module is no choice of the user's.
    page.SetChannels(offered, {});
    EXPECT_EQ(channels.count(), 1);
    EXPECT_TRUE(page.EnabledChannels().isEmpty());

    QSignalSpy atLog(&page, &TDebugPage::ATLogSwitched);
    page.ActATLogB()->trigger();
    page.ActATLogA()->trigger();
    page.ActATLogB()->trigger();
    ASSERT_EQ(atLog.count(), 3);
    // Each emission is (channel number, checked). B is channel 2 and A is channel 1, and the
    // second trigger of B switches it back off.
    EXPECT_EQ(atLog.at(0), QVariantList({ 2, true }));
    EXPECT_EQ(atLog.at(1), QVariantList({ 1, true }));
    EXPECT_EQ(atLog.at(2), QVariantList({ 2, false }));
}

TEST_F(DebugPages, DebugLogCountIsTheButtonDownOrAll)
{
    TDebugLogPage page(m_Log);
    QSignalSpy query(&page, &TDebugLogPage::QueryRequested);
    // Triggers the query and returns the count argument of the latest emission; takeLast also
    // removes it, so each call sees only its own request.
    const auto ask = [&page, &query] {
        page.ActEventStatus()->trigger();
        return query.takeLast().at(0).toString();
    };
    // With no count button down, the request asks for all entries.
    EXPECT_EQ(ask(), QStringLiteral("all"));
    page.CountButton(1)->click();
    EXPECT_EQ(ask(), QStringLiteral("20"));
    page.CountButton(3)->click();
    // Pressing button 3 releases button 1: one count at a time.
    EXPECT_FALSE(page.CountButton(1)->isChecked());
    EXPECT_EQ(ask(), QStringLiteral("100"));
    // Clicking the pressed button again releases it, and the request falls back to all.
    page.CountButton(3)->click();
    EXPECT_EQ(ask(), QStringLiteral("all"));
}

TEST_F(DebugPages, DebugLogGridFiltersAndSavesItsRows)
{
    TDebugLogPage page(m_Log);
    for (const auto& [stamp, text] : { std::pair { "2026.12.13 08:00:01", "GPRS connected" },
             std::pair { "2026.12.13 08:00:05", "SIA; ack \"42\"" },
             std::pair { "2026.12.13 08:01:00", "gprs lost" } }) {
        ASSERT_TRUE(m_Log.Append());
        m_Log.SetFieldValue(QStringLiteral("TIMESTAMP"), QLatin1String(stamp));
        m_Log.SetFieldValue(QStringLiteral("TEXT"), QString::fromUtf8(text));
        ASSERT_TRUE(m_Log.Post());
    }
    // Filtering on the text column for "GPRS" keeps "GPRS connected" and "gprs lost", so matching
    // ignores case; the line with the escaped quote is dropped.
    page.Grid()->SetFilterText(1, QStringLiteral("GPRS"));
    const QList<QStringList> rows = page.Grid()->CsvRows();
    // CsvRows starts with the header row, then only the rows the filter keeps: 1 + 2 = 3.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0), QStringList({ Tr(Texts::DebugLogColumnTimestamp), Tr(Texts::DebugLogColumnText) }));
    EXPECT_EQ(
        rows.at(2), QStringList({ QStringLiteral("2026.12.13 08:01:00"), QStringLiteral("gprs lost") }));
}

namespace {

class InfoPagesInWindow : public testing::Test, public TWindowFixture
{
protected:
    // Builds one batch from (tag, information) pairs, each stamped with the current time and given
    // the kind derived from its tag. The whole batch goes to the window's information center in a
    // single Dispatch call.
    void Dispatch(std::initializer_list<std::pair<const char*, const char*>> _frames)
    {
        TInformationFrames frames;
        for (const auto& [tag, information] : _frames) {
            TInformationFrame frame;
            frame.Tag = QLatin1String(tag);
            frame.Information = QLatin1String(information);
            frame.Arrived = QDateTime::currentDateTime();
            frame.Kind = InformationKindOf(frame.Tag);
            frames << frame;
        }
        DmMain->Information().Dispatch(frames);
    }
};

} // namespace

TEST_F(InfoPagesInWindow, PagesShowTheDataModulesTablesAndFramesReachThem)
{
    for (const TPage page : { pgStatus, pgDebug, pgDebugLog })
        EXPECT_TRUE(Window->PageBuilt(page)) << page;
    Window->ShowPage(pgStatus);
    QCoreApplication::processEvents();
    TStatusListView* list = Window->StatusPage()->List();
    // The window's own status table, not this file's fixture, gives 7 groups and 60 lines in all.
    ASSERT_EQ(list->GroupCount(), 7);
    EXPECT_EQ(list->GroupText(1), QStringLiteral("Modul"));
    int lines = 0;
    for (int group = 0; group < list->GroupCount(); ++group)
        lines += list->topLevelItem(group)->childCount();
    EXPECT_EQ(lines, 60);

    // One batch with a status value, the identifier and two debug lines.
    Dispatch({ { "STATE", "{FWV=3.2.1}" }, { "STATE", "{TID=VD42}" }, { "GSMA", "(17)AT+CSQ" },
        { "DEBUG", "boot done" } });
    EXPECT_EQ(list->ValueText(QStringLiteral("FWV")), QStringLiteral("3.2.1"));
    EXPECT_EQ(Window->StatusPage()->Identifier()->text(), QStringLiteral("VD42"));
    // A short identifier fits the smallest symbol: 21 modules a side.
    EXPECT_EQ(Window->StatusPage()->QrCode()->ModuleCount(), 21);
    TTableGrid* debug = Window->DebugPage()->Grid();
    ASSERT_EQ(debug->RowCount(), 2);
    EXPECT_EQ(debug->CellText(0, 1), QStringLiteral("GSMA"));
    // The GSMA text "(17)AT+CSQ" is split: 17 goes to the identifier column and AT+CSQ to the
    // event column.
    EXPECT_EQ(debug->CellText(0, 2), QStringLiteral("17"));
    EXPECT_EQ(debug->CellText(0, 3), QStringLiteral("AT+CSQ"));
}

TEST_F(InfoPagesInWindow, ActionsFollowThePageTheConnectionAndTheAccessLevel)
{
    // Not connected: no query; the saved log can still be saved.
    Window->ShowPage(pgStatus);
    EXPECT_FALSE(Window->StatusPage()->ActGetStatus()->isVisible());
    Window->ShowPage(pgDebugLog);
    EXPECT_FALSE(Window->DebugLogPage()->ActEventStatus()->isVisible());
    EXPECT_TRUE(Window->DebugLogPage()->ActSaveToFile()->isVisible());
    EXPECT_TRUE(Window->DebugLogPage()->ActSaveToFile()->isEnabled());
    // The debug page belongs to a USB connection.
    EXPECT_TRUE(Window->Navigation()->item(pgDebug)->isHidden());
    EXPECT_FALSE(Window->DebugPage()->ActATLogA()->isVisible());

    // After the identity's privileges change and the window's refresh tick runs, saving the debug
    // log is disabled.
    DmMain->Identity().SetAdminPrivileges(true, QString(), true, cmUDP);
    Window->RefreshTick();
    EXPECT_FALSE(Window->DebugLogPage()->ActSaveToFile()->isEnabled());
}
