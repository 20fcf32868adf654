/*
 * Works out, once in the constructor, the program's version numbers, its per-user and system-wide
 * data folders, its shipped data folder and a MAC address, then answers start-up questions from
 * them. CanRunApplication first takes a per-user lock file, then asks MissingFiles for absent
 * shipped files. On refusal it writes those lines to ErrorLogPath and sets a message that Message
 * looks up in Messages.bla under CommonDataPath. The object keeps the lock until it is destroyed
 * or a later check fails.
 */
#include "files/applicationmanager.h"

#include "common/version.h"
#include "core/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QNetworkInterface>
#include <QSettings>
#include <QStandardPaths>

#include <exception>

// Starts null; nothing in this file points it at an instance.
TApplicationManager* g_ApplicationManager = nullptr;

namespace {
const QString c_MultipleRun
    = QStringLiteral("An instance of the program is already running. You cannot run multiple instances.");
const QString c_MissingFiles = QStringLiteral(
    "Sorry, but the program cannot start due to missing files. Please reinstall the software.");
// Relative to the executable's folder, so /usr/bin/remoter resolves through cleanPath to
// /usr/share/veridan-remoter.
const QString c_InstalledDataFolder = QStringLiteral("../share/veridan-remoter");

// An empty argument means the running executable; with no QCoreApplication yet, the result is an
// empty string.
QString ExecutablePathOr(const QString& _executablePath)
{
    if (!_executablePath.isEmpty())
        return _executablePath;
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

// Example: locations ["~/.config", "/etc/xdg"] with writable "~/.config" give "/etc/xdg"; when the
// list holds only the user's folder, the literal fallback is used.
QString SharedDataFolder()
{
    // The user's own folder comes first; the system folders follow it.
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QString& folder : folders)
        if (folder != userFolder)
            return folder;
    return QStringLiteral("/etc/xdg");
}

// A "Localization" subfolder beside the executable marks a build tree or unpacked archive; without
// it the installed share folder is assumed, whether or not it exists.
QString ShippedDataFolder(const QString& _executablePath)
{
    const QDir programFolder = QFileInfo(_executablePath).absoluteDir();
    if (programFolder.exists(QStringLiteral("Localization")))
        return programFolder.absolutePath();
    return QDir::cleanPath(programFolder.absoluteFilePath(c_InstalledDataFolder));
}
} // namespace

TApplicationManager::TApplicationManager(const QString& _brand, const QString& _product)
    : m_Brand(_brand)
    , m_Product(_product)
{
    // Four numbers, as a file version has them; this build has no build number.
    m_Full = TBuildVersion::Text() + QStringLiteral(".0");
    const QStringList numbers = m_Full.split(u'.');
    m_Major = numbers.value(0).toInt();
    m_Feature = numbers.value(1).toInt();
    m_Fix = numbers.value(2).toInt();
    m_Build = numbers.value(3).toInt();

    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString shared = SharedDataFolder();
    // Only the major version names the folder ("Remoter v3"), so every 3.x build shares the same
    // settings folders.
    const QString versionFolder = m_Product + QStringLiteral(" v") + QString::number(m_Major);
    m_AppdataPath = QDir(local).filePath(m_Brand + u'/' + versionFolder);
    m_UserCommonDataPath = QDir(local).filePath(m_Brand + QStringLiteral("/Common"));
    m_CommonAppdataPath = QDir(shared).filePath(m_Brand + u'/' + versionFolder);
    m_CommonDataPath = QDir(shared).filePath(m_Brand + QStringLiteral("/Common"));
    // Taken from the running executable, so the shipped folder is only right when the application
    // object exists before this manager is built.
    m_ShippedDataPath = ShippedDataFolder(ExecutablePathOr(QString()));
    // Only the user's folders: the shared ones belong to the system (an installer creates them when it
    // has something to put there), and the programs only read them.
    for (const QString& folder : { m_AppdataPath, m_UserCommonDataPath })
        QDir().mkpath(folder);

    // Chosen once; adapters that appear or change later are not reflected in MacAddress().
    m_MacAddress = ChooseMacAddress(SystemAdapters());
}

TApplicationManager::~TApplicationManager() = default;

QString TApplicationManager::LogPath() const
{
    return QDir(m_AppdataPath).filePath(QStringLiteral("Logs"));
}

// Example: executable "remoter" gives "remoter_error.log"; the temp folder is used when the user's
// folder is not writable, for instance when mkpath failed.
QString TApplicationManager::ErrorLogPath(const QString& _executablePath) const
{
    const QString name
        = QFileInfo(ExecutablePathOr(_executablePath)).fileName() + QStringLiteral("_error.log");
    const QString folder = QFileInfo(m_AppdataPath).isWritable() ? m_AppdataPath : QDir::tempPath();
    return QDir(folder).filePath(name);
}

TLogStartFacts TApplicationManager::LogStartFacts() const
{
    TLogStartFacts facts;
    facts.m_ApplicationPath = ExecutablePathOr(QString());
    facts.m_ApplicationVersion = m_Full;
    facts.m_CommonFolder = m_CommonAppdataPath;
    facts.m_LocalFolder = m_AppdataPath;
    facts.m_MacAddress = m_MacAddress;
    return facts;
}

// The file is reopened on every call. Full locale name first, then the language alone: under
// hu_HU, "hu_HU" and then "hu" are tried. An empty or missing value falls through to _default, as
// does a missing file.
QString TApplicationManager::Message(const QString& _section, const QString& _default) const
{
    // Messages.bla is an INI file whose keys name languages: the system's
    // locale ("hu_HU") or its language ("hu").
    const QString file = QDir(m_CommonDataPath).filePath(QStringLiteral("Messages.bla"));
    if (!QFileInfo::exists(file))
        return _default;
    QSettings messages(file, QSettings::IniFormat);
    messages.beginGroup(_section);
    const QLocale locale = QLocale::system();
    for (const QString& key : { locale.name(), locale.name().section(u'_', 0, 0) }) {
        const QString text = messages.value(key).toString();
        if (!text.isEmpty())
            return text;
    }
    return _default;
}

QStringList TApplicationManager::MissingFiles(const QString& _executablePath) const
{
    const QFileInfo program(_executablePath);
    const QDir shipped(ShippedDataFolder(_executablePath));
    const QString localization = shipped.filePath(QStringLiteral("Localization"));
    const QString baseName = program.completeBaseName();
    struct TItem
    {
        QString Path;
        bool Found;
    };
    // The language check depends on the folder check, so a missing folder also marks the language
    // files missing.
    const bool hasLocalization = QFileInfo(localization).isDir();
    const bool hasLanguages = hasLocalization
        && !QDir(localization).entryList({ QStringLiteral("*.lng*") }, QDir::Files).isEmpty();
    // The shared settings files of the system folder are optional overrides of the shipped defaults.
    const QString defaults = shipped.filePath(baseName + QStringLiteral(".common"));
    // Checked in this order. Example: with executable "remoter", a missing remoter.tzi lists both
    // remoter.tzi and remoter.common, even when the latter exists.
    const TItem items[] = {
        { localization, hasLocalization },
        { QDir(localization).filePath(QStringLiteral("*.lng*")), hasLanguages },
        { shipped.filePath(baseName + QStringLiteral(".tzi")),
            QFileInfo::exists(shipped.filePath(baseName + QStringLiteral(".tzi"))) },
        { defaults, QFileInfo::exists(defaults) },
    };
    QStringList lines;
    // The first missing item and every item after it are listed.
    for (const TItem& item : items)
        if (!lines.isEmpty() || !item.Found)
            lines.append(QStringLiteral("Not found ") + item.Path);
    return lines;
}

bool TApplicationManager::CanRunApplication(const QString& _executablePath)
{
    const QString executable = ExecutablePathOr(_executablePath);
    try {
        // The lock is taken once per object; later calls reuse the held lock and only repeat the
        // file check.
        if (!m_InstanceLock) {
            QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
            if (runtime.isEmpty())
                runtime = QDir::tempPath();
            auto lock = std::make_unique<QLockFile>(
                QDir(runtime).filePath(m_Brand + u' ' + m_Product + QStringLiteral(".lock")));
            lock->setStaleLockTime(0);
            // A zero timeout makes the call return at once instead of waiting for the other
            // instance.
            if (!lock->tryLock(0)) {
                m_ErrorMessage = Message(QStringLiteral("MultipleRun"), c_MultipleRun);
                return false;
            }
            m_InstanceLock = std::move(lock);
        }
        const QStringList missing = MissingFiles(executable);
        // Assigned before the test, so a passing check also clears lines left by an earlier
        // refused one.
        m_MissingFileLines = missing;
        if (!missing.isEmpty()) {
            QFile log(ErrorLogPath(executable));
            // Truncate leaves only this check's list in the log; if the log cannot be opened, the
            // refusal and its message still stand.
            if (log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
                log.write((missing.join(u'\n') + u'\n').toUtf8());
            m_ErrorMessage = Message(QStringLiteral("MissingFiles"), c_MissingFiles);
            // A refused start gives the lock back, so a failed object does not block the next
            // instance.
            m_InstanceLock.reset();
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // Any standard exception is logged and reported with the built-in missing-files text, not
        // the localized one.
        Log(ltError, QStringLiteral("CanRunApplication (ApplicationManager)"), QString::fromUtf8(e.what()));
        m_ErrorMessage = c_MissingFiles;
        m_InstanceLock.reset();
        return false;
    }
}

QString TApplicationManager::ChooseMacAddress(const std::vector<TAdapterInfo>& _adapters)
{
    // Usable means not loopback, not virtual, exactly 17 characters ("AA:BB:CC:DD:EE:FF") and not
    // the all-zero placeholder.
    const auto usable = [](const TAdapterInfo& _adapter) {
        const QString address = _adapter.HardwareAddress;
        return !_adapter.IsLoopBack && !_adapter.IsVirtual && address.size() == 17
            && address != QLatin1String(c_UnknownMacAddress);
    };
    // Two passes, physical adapters first, then any usable one; within a pass the list order
    // decides. Example: a usable non-physical adapter listed before a physical "AA:BB:CC:DD:EE:FF"
    // still yields "aa:bb:cc:dd:ee:ff".
    for (const bool physicalOnly : { true, false })
        for (const TAdapterInfo& adapter : _adapters)
            if (usable(adapter) && (adapter.IsPhysical || !physicalOnly))
                return adapter.HardwareAddress.toLower();
    return QString::fromLatin1(c_UnknownMacAddress);
}

std::vector<TAdapterInfo> TApplicationManager::SystemAdapters()
{
    std::vector<TAdapterInfo> adapters;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        TAdapterInfo adapter;
        adapter.Name = interface.name();
        adapter.HardwareAddress = interface.hardwareAddress();
        adapter.IsLoopBack = interface.flags().testFlag(QNetworkInterface::IsLoopBack)
            || interface.type() == QNetworkInterface::Loopback;
        adapter.IsVirtual = interface.type() == QNetworkInterface::Virtual;
        adapter.IsUp = interface.flags().testFlag(QNetworkInterface::IsUp);
        // Read from Linux sysfs: only interfaces with a device link count as physical. Where that
        // path does not exist, no adapter is physical and the second pass decides.
        adapter.IsPhysical
            = QFileInfo::exists(QStringLiteral("/sys/class/net/%1/device").arg(interface.name()));
        adapters.push_back(adapter);
    }
    return adapters;
}
