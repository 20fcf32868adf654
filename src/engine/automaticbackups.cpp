/*
 * Keeps timestamped copies, per module, of the configuration archive that Remember last stored,
 * under Backups/<safe uid> in the work folder. Save writes the remembered archive only when the
 * uid asked for is the one remembered, then prunes the folder to the newest Keep() files. List and
 * Prune see only files whose names fit BackupName, so other files in the folder are never listed
 * or removed. The work folder and the count are read through the callbacks on every call.
 */
#include "engine/automaticbackups.h"

#include "common/atomicfile.h"
#include "core/logger.h"
#include "engine/configurationarchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString c_Sender = QStringLiteral("Save (AutomaticBackups)");

const QRegularExpression& BackupName()
{
    // Matches the names Save builds, including a collision suffix such as "_2", since digits and
    // "_" are allowed in the reason part.
    static const QRegularExpression name(QStringLiteral("^\\d{8}_\\d{6}_[A-Za-z0-9_-]*\\.vdcfg$"));
    return name;
}

QStringList BackupFiles(const QString& _folder)
{
    const QDir dir(_folder);
    QStringList files;
    for (const QString& name : dir.entryList({ QStringLiteral("*.vdcfg") }, QDir::Files, QDir::Name))
        if (BackupName().match(name).hasMatch())
            files.append(name);
    // The time stamp leads the name: the newest sorts last.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TAutomaticBackups::TAutomaticBackups(std::function<QString()> _workFolder, std::function<int()> _keep)
    : m_WorkFolder(std::move(_workFolder))
    , m_Keep(std::move(_keep))
{ }

QString TAutomaticBackups::SafeName(const QString& _text)
{
    QString name = _text;
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'_')
            c = u'_';
    return name;
}

void TAutomaticBackups::Remember(const QString& _uid, const QByteArray& _archive)
{
    m_Uid = _uid;
    m_Archive = _archive;
}

QString TAutomaticBackups::Folder(const QString& _uid) const
{
    return QDir(m_WorkFolder()).filePath(QStringLiteral("Backups/") + SafeName(_uid));
}

QStringList TAutomaticBackups::Modules() const
{
    const QDir dir(QDir(m_WorkFolder()).filePath(QStringLiteral("Backups")));
    return dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList TAutomaticBackups::List(const QString& _uid) const
{
    const QString folder = Folder(_uid);
    QStringList paths;
    const QStringList files = BackupFiles(folder);
    for (auto it = files.crbegin(); it != files.crend(); ++it)
        paths.append(QDir(folder).filePath(*it));
    return paths;
}

TAutomaticBackups::TSaveResult TAutomaticBackups::Save(const QString& _uid, const QString& _reason)
{
    TSaveResult result;
    // A uid other than the remembered one, or no archive, saves nothing and leaves Error empty,
    // which tells the caller there was nothing to save rather than that something failed.
    if (_uid.isEmpty() || _uid != m_Uid || m_Archive.isEmpty()) {
        Log(ltInfo, c_Sender,
            QStringLiteral("No configuration of module %1 was read in this run; no backup before %2")
                .arg(_uid, _reason));
        return result;
    }
    const QString folder = Folder(_uid);
    if (!QDir().mkpath(folder)) {
        result.Error = QStringLiteral("Cannot create %1").arg(folder);
        Log(ltError, c_Sender, result.Error);
        return result;
    }
    const QString stem
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + u'_' + SafeName(_reason);
    // Two backups within a second keep both.
    QString path = QDir(folder).filePath(stem + QStringLiteral(".vdcfg"));
    // Example: when stem.vdcfg exists, stem_2.vdcfg is tried, then stem_3.vdcfg, and so on.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(stem + u'_' + QString::number(n) + QStringLiteral(".vdcfg"));
    if (!SaveFileAtomically(path, m_Archive, &result.Error)) {
        Log(ltError, c_Sender, result.Error);
        return result;
    }
    result.Saved = true;
    result.Path = path;
    Log(ltInfo, c_Sender, QStringLiteral("Saved ") + path);
    Prune(folder);
    return result;
}

void TAutomaticBackups::Prune(const QString& _folder) const
{
    // Without a callback, 50 files stay; zero or less keeps every file.
    const int keep = m_Keep ? m_Keep() : 50;
    if (keep <= 0)
        return;
    const QStringList files = BackupFiles(_folder);
    // The files sort oldest first, so this loop removes exactly size - keep files from the front.
    // Example: 53 files with keep 50 removes the first 3.
    for (qsizetype i = 0; i + keep < files.size(); ++i)
        if (!QFile::remove(QDir(_folder).filePath(files[i])))
            Log(ltWarning, c_Sender, QStringLiteral("Cannot remove ") + files[i]);
}
