#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Copies of each module's configuration taken before anything overwrites it
// (a write, a factory reset, a firmware upload), so that an installer can put
// back what the module held. The copy saved is the configuration last read
// from (or successfully written to) that module, as an export archive:
//   <work folder>/Backups/<UID>/yyyymmdd_hhnnss_<reason>.vdcfg
// The newest Keep() files per module stay, older ones go. Lives in the GUI thread.
class TAutomaticBackups
{
public:
    struct TSaveResult
    {
        bool Saved = false;
        QString Path;
        // Why nothing was saved; empty when there was nothing to save (no configuration read yet).
        QString Error;
    };

    // _workFolder: the folder the Backups folder lives in; _keep: how many files per module stay.
    TAutomaticBackups(std::function<QString()> _workFolder, std::function<int()> _keep);

    // The configuration the module with that identifier holds now, as an archive.
    void Remember(const QString& _uid, const QByteArray& _archive);
    QString RememberedUid() const { return m_Uid; }
    bool HasRemembered() const { return !m_Uid.isEmpty() && !m_Archive.isEmpty(); }

    // Saves the remembered configuration of the module _uid, if any; _reason ("write",
    // "factory-reset", "firmware") ends the file name.
    TSaveResult Save(const QString& _uid, const QString& _reason);

    // The module's backup folder (it may not exist yet).
    QString Folder(const QString& _uid) const;
    // The modules with a backup folder.
    QStringList Modules() const;
    // The module's backups, newest first, as full paths.
    QStringList List(const QString& _uid) const;

    // An identifier as one folder name: characters other than letters, digits, "-" and "_"
    // become "_", so no module answer can point outside the Backups folder.
    static QString SafeName(const QString& _text);

private:
    void Prune(const QString& _folder) const;

    std::function<QString()> m_WorkFolder;
    std::function<int()> m_Keep;
    QString m_Uid;
    QByteArray m_Archive;
};
