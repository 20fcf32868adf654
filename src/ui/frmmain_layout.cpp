// The advanced settings page, and the layouts of the window: every grid's columns and the
// navigation's width, saved into the user's data folder when the window closes and restored at
// the next start.
#include "common/atomicfile.h"
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "engine/dmmain.h"
#include "ui/advancedpage.h"
#include "ui/frmmain.h"
#include "ui/tablegrid.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QSplitter>

#include <utility>

namespace {

// The section header is written first, and only lines under this exact header are read back.
const QString c_LayoutSection = QStringLiteral("[Layout]");
const QString c_NavigationName = QStringLiteral("frmMain.Navigation");

// The names the layout files of a page's grids begin with.
const char* PageKey(TPage _page)
{
    // The array has pgCount entries indexed by TPage, so the names must follow the enum's order.
    // at() throws for a value at or past pgCount.
    static const std::array<const char*, pgCount> keys { "Connection", "Status", "Events", "Debug",
        "DebugLog", "General", "Channels", "Schemas", "Inputs", "InputEvents", "ServiceEvents",
        "TamperEvents", "Advanced", "Registry", "Settings", "About" };
    return keys.at(size_t(_page));
}

using TLayoutValues = QList<std::pair<QString, QByteArray>>;

// A layout file is an INI file of one section; it replaces the old one whole or not at all.
bool WriteLayoutFile(const QString& _file, const TLayoutValues& _values, QString* _error)
{
    // Keys go out as Latin-1 and values as raw bytes, one line each. A value must hold no newline;
    // the base64 values written here never do.
    QByteArray text = c_LayoutSection.toLatin1() + '\n';
    for (const auto& [key, value] : _values)
        text += key.toLatin1() + '=' + value + '\n';
    return SaveFileAtomically(_file, text, _error);
}

// A missing or unreadable file yields an empty hash, which callers treat as no saved layout. Lines
// are trimmed, so CR before LF is dropped. Any header switches the section on or off. A kept line
// splits at its first '=', so base64 padding such as "AAA=" stays in the value. A later duplicate
// key replaces an earlier one.
QHash<QString, QByteArray> ReadLayoutFile(const QString& _file)
{
    QHash<QString, QByteArray> values;
    QFile file(_file);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    bool inSection = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inSection = line == c_LayoutSection.toLatin1();
        else if (inSection && line.contains('='))
            values.insert(QString::fromLatin1(line.left(line.indexOf('='))), line.mid(line.indexOf('=') + 1));
    }
    return values;
}

} // namespace

void TfrmMain::CreateLayoutPages()
{
    m_AdvancedPage = new TAdvancedSettingsPage(m_DmMain, this);
    m_AdvancedPage->SetMessageHandler(
        [this](TMessageType _type, const QString& _text) { ShowMessage(_type, _text); });
    m_ActAdvancedOptions = NewAction(Texts::ActAdvancedOptions, 0, QStyle::SP_FileDialogDetailedView);
    m_ActAdvancedOptions->setObjectName(QStringLiteral("actAdvancedOptions"));
    addAction(m_ActAdvancedOptions);
    // A trigger while the action is hidden does not open the page.
    connect(m_ActAdvancedOptions, &QAction::triggered, this, [this] {
        if (m_ActAdvancedOptions->isVisible())
            ShowPage(pgAdvanced);
    });
}

void TfrmMain::UpdateLayoutActions(bool _enabledWindow)
{
    // The Wi-Fi variant has no advanced settings; its navigation item goes with the action.
    const bool advanced = !m_DmMain.Identity().IsWifiVersion();
    m_ActAdvancedOptions->setVisible(advanced);
    m_ActAdvancedOptions->setEnabled(advanced && _enabledWindow);
    if (QListWidgetItem* item = m_Navigation->item(pgAdvanced))
        item->setHidden(!advanced);
    // When the advanced page disappears while shown, the window falls back to the general page.
    if (!advanced && CurrentPage() == pgAdvanced)
        ShowPage(pgGeneral);
}

QString TfrmMain::LayoutFolder() const
{
    // The folder is a "Layouts" subfolder beside the user's INI file.
    return QFileInfo(m_DmMain.Settings().UserIniFile()).absoluteDir().filePath(QStringLiteral("Layouts"));
}

// Collects every TTableGrid under each page widget, named "<page key>.<object name>". An unnamed
// grid takes its position in the findChildren list; for example, the third grid found on the
// Status page, if unnamed, is "Status.Grid2". Adding a grid to a page can shift these names and so
// the files they map to. m_PageWidgets must hold a widget for every page.
QList<std::pair<QString, TTableGrid*>> TfrmMain::LayoutGrids() const
{
    QList<std::pair<QString, TTableGrid*>> grids;
    for (int page = 0; page < pgCount; ++page) {
        const QList<TTableGrid*> children = m_PageWidgets.at(size_t(page))->findChildren<TTableGrid*>();
        for (qsizetype i = 0; i < children.size(); ++i) {
            TTableGrid* grid = children.at(i);
            const QString name
                = grid->objectName().isEmpty() ? QStringLiteral("Grid%1").arg(i) : grid->objectName();
            grids.append({ QLatin1String(PageKey(TPage(page))) + u'.' + name, grid });
        }
    }
    return grids;
}

void TfrmMain::SaveLayouts()
{
    const QDir folder(LayoutFolder());
    QString error;
    // When the folder cannot be created, nothing is saved.
    if (!folder.mkpath(QStringLiteral("."))) {
        Log(ltError, QStringLiteral("StoreGridSettingsToFile (frmMain)"), folder.path());
        return;
    }
    // A failed grid file is logged and the loop goes on, so one bad file does not stop the others.
    // The error string is reused for each write.
    for (const auto& [name, grid] : LayoutGrids()) {
        const TTableGrid::TLayout layout = grid->Layout();
        if (!WriteLayoutFile(folder.filePath(name + QStringLiteral(".ini")),
                { { QStringLiteral("AutoWidth"), layout.AutoWidth ? "1" : "0" },
                    { QStringLiteral("Header"), layout.Header.toBase64() } },
                &error))
            Log(ltError, QStringLiteral("StoreGridSettingsToFile (frmMain)"), error);
    }
    if (!WriteLayoutFile(folder.filePath(c_NavigationName + QStringLiteral(".ini")),
            { { QStringLiteral("Splitter"), m_Splitter->saveState().toBase64() } }, &error))
        Log(ltError, QStringLiteral("StoreGridSettingsToFile (frmMain)"), error);
}

void TfrmMain::RestoreLayouts()
{
    const QDir folder(LayoutFolder());
    if (!folder.exists())
        return;
    // A grid with no file, or with an empty one, keeps its current layout.
    for (const auto& [name, grid] : LayoutGrids()) {
        const QHash<QString, QByteArray> values
            = ReadLayoutFile(folder.filePath(name + QStringLiteral(".ini")));
        if (values.isEmpty())
            continue;
        // A layout of another version of the grid leaves the page's own.
        if (!grid->RestoreLayout({ QByteArray::fromBase64(values.value(QStringLiteral("Header"))),
                values.value(QStringLiteral("AutoWidth")) != "0" }))
            Log(ltDebug, QStringLiteral("RestoreGridSettings (frmMain)"),
                name + QStringLiteral(": not restored"));
    }
    const QHash<QString, QByteArray> navigation
        = ReadLayoutFile(folder.filePath(c_NavigationName + QStringLiteral(".ini")));
    // The sizes are taken before restoreState, so a rejected state is undone by putting them back.
    const QList<int> sizes = m_Splitter->sizes();
    if (navigation.contains(QStringLiteral("Splitter"))
        && !m_Splitter->restoreState(QByteArray::fromBase64(navigation.value(QStringLiteral("Splitter")))))
        m_Splitter->setSizes(sizes);
}

void TfrmMain::RemoveLayouts()
{
    QDir folder(LayoutFolder());
    if (!folder.exists())
        return;
    // Only files whose names the current grids and the navigation produce are removed; other files
    // in the folder stay.
    QStringList names { c_NavigationName };
    for (const auto& grid : LayoutGrids())
        names.append(grid.first);
    for (const QString& name : std::as_const(names)) {
        const QString file = folder.filePath(name + QStringLiteral(".ini"));
        if (QFile::exists(file) && !QFile::remove(file))
            Log(ltError, QStringLiteral("RemoveGridSettings (frmMain)"), file);
    }
    // The folder goes when nothing else is in it.
    folder.rmdir(folder.absolutePath());
}

void TfrmMain::ResetGridLayouts()
{
    // Only the grids in memory are reset; the saved files change at the next SaveLayouts.
    for (const auto& grid : LayoutGrids())
        grid.second->ResetLayout();
}
