#pragma once

#include "core/logstartfacts.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QLockFile;

// One network adapter as the MAC address choice sees it.
struct TAdapterInfo
{
    QString Name;
    QString HardwareAddress; // "AA:BB:CC:DD:EE:FF"
    bool IsLoopBack = false;
    bool IsVirtual = false;
    bool IsUp = false;
    // Backed by a device (not a bridge, tunnel or container pair).
    bool IsPhysical = false;
};

// The program's identity and its place on the machine: brand, product and
// version, the data folders, the computer's MAC address, and whether the
// program may start (a second instance, missing installation files).
//
// Folders on Linux (the user's ones are created when missing, the shared
// ones never: they belong to the system):
//   local data folder   the user's data home ($XDG_DATA_HOME, ~/.local/share)
//   shared data folder  the first system configuration folder
//                       ($XDG_CONFIG_DIRS, /etc/xdg): an installer may put
//                       shared settings overrides and Messages.bla there, the
//                       programs only read them; all of it is optional
//   shipped data folder the program's own folder when it holds "Localization"
//                       (build tree, unpacked archive), otherwise
//                       <program folder>/../share/veridan-remoter (installed):
//                       language files, time zones, the shared defaults
// AppdataPath         = local  / brand / product + " v" + major
// UserCommonDataPath  = local  / brand / "Common"
// CommonAppdataPath   = shared / brand / product + " v" + major
// CommonDataPath      = shared / brand / "Common"
class TApplicationManager
{
public:
    static constexpr const char* c_UnknownMacAddress = "00:00:00:00:00:00";

    TApplicationManager(const QString& _brand, const QString& _product);
    ~TApplicationManager();
    TApplicationManager(const TApplicationManager&) = delete;
    TApplicationManager& operator=(const TApplicationManager&) = delete;

    // The GUI program's start check: one instance per user (a lock file in
    // the user's runtime folder, held while this object lives; other programs
    // such as the command-line tool never take it), then the files shipped
    // with the program (_executablePath names the program in its shipped data
    // folder). On false ErrorMessage() says why; missing files are also listed
    // in ErrorLogPath().
    bool CanRunApplication(const QString& _executablePath = QString());

    QString Brand() const { return m_Brand; }
    QString Product() const { return m_Product; }
    int Major() const { return m_Major; }
    int Feature() const { return m_Feature; }
    int Fix() const { return m_Fix; }
    int Build() const { return m_Build; }
    QString Full() const { return m_Full; }
    QString CommonAppdataPath() const { return m_CommonAppdataPath; }
    QString AppdataPath() const { return m_AppdataPath; }
    QString UserCommonDataPath() const { return m_UserCommonDataPath; }
    QString CommonDataPath() const { return m_CommonDataPath; }
    QString ShippedDataPath() const { return m_ShippedDataPath; }
    QString MacAddress() const { return m_MacAddress; }
    QString ErrorMessage() const { return m_ErrorMessage; }
    // The "Not found ..." lines of the last refused start check (also in ErrorLogPath()).
    QStringList MissingFileLines() const { return m_MissingFileLines; }

    QString LogPath() const;
    // Where the list of missing files goes (a folder the user can write).
    QString ErrorLogPath(const QString& _executablePath = QString()) const;
    TLogStartFacts LogStartFacts() const;

    // The first real adapter's address in lower case, physical adapters
    // first; c_UnknownMacAddress when there is none.
    static QString ChooseMacAddress(const std::vector<TAdapterInfo>& _adapters);
    static std::vector<TAdapterInfo> SystemAdapters();

private:
    QString Message(const QString& _section, const QString& _default) const;
    QStringList MissingFiles(const QString& _executablePath) const;

    QString m_Brand;
    QString m_Product;
    int m_Major = 0;
    int m_Feature = 0;
    int m_Fix = 0;
    int m_Build = 0;
    QString m_Full;
    QString m_CommonAppdataPath;
    QString m_AppdataPath;
    QString m_UserCommonDataPath;
    QString m_CommonDataPath;
    QString m_ShippedDataPath;
    QString m_MacAddress;
    QString m_ErrorMessage;
    QStringList m_MissingFileLines;
    std::unique_ptr<QLockFile> m_InstanceLock;
};

extern TApplicationManager* g_ApplicationManager;
