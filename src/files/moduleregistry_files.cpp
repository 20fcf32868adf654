// The registry's files: the working copy, the ".mmd2" export and import, the earlier ".mmd" layout,
// and the secret store that keeps the rows' passwords out of all of them but the export.
#include "common/archivepassword.h"
#include "common/memtable.h"
#include "core/logger.h"
#include "files/applicationmanager.h"
#include "files/identificationfile.h"
#include "files/memdatafile.h"
#include "files/moduleregistry.h"
#include "files/registryarchive.h"
#include "files/secretstore.h"
#include "model/settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace {

// Name of the hidden password column. The secret store keeps its values under each row's UID, and
// only the export makes the column visible.
const QString c_Password = QStringLiteral("QOR_SERVER_PASSWORD");

QString Crlf()
{
    return QStringLiteral("\r\n");
}

// Memory-table files are written and read through files; a scratch folder holds them for the moment.
std::optional<QByteArray> TableBytes(TMemTable& _table, QString* _error)
{
    // The scratch folder and the file in it are removed when the QTemporaryDir goes out of scope,
    // so the bytes must be read before returning. A save error is left in _error by
    // SaveMemdataToFile.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        *_error = QStringLiteral("Cannot create a scratch folder: ") + scratch.errorString();
        return std::nullopt;
    }
    const QString file = scratch.filePath(QStringLiteral("table.mds"));
    if (!SaveMemdataToFile(_table, file, _error))
        return std::nullopt;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        *_error = input.errorString();
        return std::nullopt;
    }
    return input.readAll();
}

bool LoadTableBytes(TMemTable& _table, const QByteArray& _bytes, QString* _error)
{
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        *_error = QStringLiteral("Cannot create a scratch folder: ") + scratch.errorString();
        return false;
    }
    const QString file = scratch.filePath(QStringLiteral("table.mds"));
    QFile output(file);
    // A short write counts as a failure, for example 100 of 120 bytes written.
    if (!output.open(QIODevice::WriteOnly) || output.write(_bytes) != _bytes.size()) {
        *_error = output.errorString();
        return false;
    }
    // Closing flushes the bytes to disk before LoadMemdataFromFile opens the same path.
    output.close();
    return LoadMemdataFromFile(_table, file, QString(), QString(), _error);
}

void CopyRecords(const TMemTable& _source, TMemTable& _target)
{
    // Columns are matched by name, not position. A source column the target lacks is dropped, a
    // calculated target column is left for the table to compute, and each source record becomes
    // one appended and posted target row.
    for (int record = 0; record < _source.TotalRecordCount(); ++record) {
        _target.Append();
        for (int field = 0; field < _source.FieldCount(); ++field) {
            const int index = _target.FieldIndex(_source.Field(field)->FieldName());
            if (index >= 0 && !_target.Field(index)->Calculated())
                _target.WriteField(index, _source.StoredValue(record, field));
        }
        _target.Post();
    }
}

} // namespace

bool TModuleRegistry::InitModuleManager2()
{
    const QString sender = QStringLiteral("InitModuleManager2 (dmMain)");
    // Closing and reopening empties the table, so a repeated call loads the working copy into a
    // fresh table instead of adding to the old rows.
    m_Table->Close();
    m_Table->Open();
    const QString oldFile = m_Folder + QLatin1Char('/') + OldWorkingCopyName;
    const QString file = WorkingCopyFile();
    Log(ltDebug, sender, QStringLiteral("Old data file = ") + oldFile);
    Log(ltDebug, sender, QStringLiteral("Data file = ") + file);
    // The old-named copy is moved only when the current one is absent. A failed rename is logged,
    // and since there is then no current file, the call returns true with nothing loaded.
    if (!QFileInfo::exists(file) && QFileInfo::exists(oldFile)) {
        Log(ltDebug, sender, QStringLiteral("Rename.."));
        if (!QFile::rename(oldFile, file))
            Log(ltError, sender, QStringLiteral("Cannot move %1 to %2").arg(oldFile, file));
    }
    if (!QFileInfo::exists(file))
        return true;
    Log(ltDebug, sender, QStringLiteral("Load.."));
    QString error;
    if (!LoadMemdataFromFile(*m_Table, file, QString(), QString(), &error))
        return Fail(sender, error);
    // Passwords are requested only after the rows are in, since the requests are keyed by the
    // loaded UIDs. Changed is emitted only when a file was read.
    RequestSecrets();
    Q_EMIT Changed();
    return true;
}

bool TModuleRegistry::SaveModuleManager2()
{
    if (!m_Table->Active())
        return false;
    // The data folder may not exist yet on first use, so it is created before writing.
    QDir().mkpath(m_Folder);
    QString error;
    // The password column is hidden, so the working copy never holds it.
    if (!SaveMemdataToFile(*m_Table, WorkingCopyFile(), &error))
        return Fail(QStringLiteral("SaveModuleManager2 (dmMain)"), error);
    // Secrets are synced only after the working copy is written, so a failed save leaves the store
    // untouched.
    SyncSecrets();
    return true;
}

QByteArray TModuleRegistry::IdentificationFile(QString& _name) const
{
    // Without a StatusValue hook every status is empty. Likewise, Connected is false without its
    // hook.
    const auto status = [this](const char* _key) {
        return m_Hooks.StatusValue ? m_Hooks.StatusValue(QString::fromLatin1(_key)) : QString();
    };
    TIdentificationFile file;
    file.Product = QStringLiteral("VERIDAN SIA IP");
    // Without an application manager, the compile-time version macros are used.
    file.MajorVersion = g_ApplicationManager ? g_ApplicationManager->Major() : VERIDAN_VERSION_MAJOR;
    file.IsProVersion = m_Settings.Flag(QStringLiteral("IS_PRO_VERSION"));
    file.IsWifiVersion = m_Settings.Flag(QStringLiteral("IS_WIFI_VERSION"));
    file.ExeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    file.ExeVersion = g_ApplicationManager ? g_ApplicationManager->Full() : QStringLiteral(VERIDAN_VERSION);
    file.Connected = m_Hooks.Connected && m_Hooks.Connected();
    file.DeviceId = status("TID");
    file.FirmwareVersion = status("FWV");
    _name = file.FileName();
    return file.Content();
}

bool TModuleRegistry::SaveModulesToFile(const QString& _fileName)
{
    const QString sender = QStringLiteral("SaveModulesToFile (dmMain)");
    const auto fail = [&](const QString& _text) {
        return Fail(sender, QStringLiteral("File name = ") + _fileName + Crlf() + _text);
    };
    // An inactive table, or a row that cannot return to browse mode, fails the export with the
    // table's last error.
    if (!m_Table->Active() || !m_Table->CheckBrowseMode())
        return fail(m_Table->LastError());
    // The export keeps the password column: the file format has it.
    const std::unique_ptr<TMemTable> copy = CreateTable();
    // The copy is built fresh, so making the password column visible there leaves the registry's
    // own column hidden.
    copy->FieldByName(c_Password)->SetVisible(true);
    copy->Open();
    CopyRecords(*m_Table, *copy);
    QString error;
    const std::optional<QByteArray> table = TableBytes(*copy, &error);
    if (!table)
        return fail(error);
    QString infoName;
    const QByteArray info = IdentificationFile(infoName);
    // The archive holds two entries, both written with the archive password: the identification
    // file under its own name and the table bytes under ExportEntryName.
    if (!TRegistryArchive::Write(_fileName, { { infoName, info }, { ExportEntryName, *table } },
            TArchivePassword::Value().toUtf8(), &error))
        return fail(error);
    return true;
}

bool TModuleRegistry::LoadArchive(const QString& _fileName, TMemTable& _target)
{
    const QString sender = QStringLiteral("LoadModulesFromFile (dmMain)");
    QString error;
    const std::optional<TRegistryArchive::TEntries> entries
        = TRegistryArchive::Read(_fileName, TArchivePassword::Value().toUtf8(), &error);
    if (!entries)
        return Fail(sender, error);
    // Entry names are compared by suffix, case-insensitively, so an entry at "x/MODULES3.MDS" also
    // matches.
    bool found = false;
    for (const auto& [name, content] : *entries)
        if (name.endsWith(ExportEntryName, Qt::CaseInsensitive)) {
            found = true;
            if (!LoadTableBytes(_target, content, &error))
                return Fail(sender, error);
            break;
        }
    for (const auto& [name, content] : *entries)
        if (name.endsWith(OldExportEntryName, Qt::CaseInsensitive)) {
            found = true;
            MigrateOldModuleManagerData(_target, content);
            break;
        }
    if (!found)
        return Fail(sender, QStringLiteral("%1 holds no module registry").arg(_fileName));
    return true;
}

bool TModuleRegistry::ReplaceRows(const TMemTable& _source)
{
    if (!m_Table->Active())
        m_Table->Open();
    // A row left in insert or edit state is discarded, so the replacement starts from posted rows
    // only.
    if (m_Table->Editing())
        m_Table->Cancel();
    m_Table->BeginReplaceRecords();
    CopyRecords(_source, *m_Table);
    m_Table->CommitReplaceRecords();
    return true;
}

bool TModuleRegistry::LoadModulesFromFile(const QString& _fileName)
{
    if (!QFileInfo::exists(_fileName))
        return Fail(QStringLiteral("LoadModulesFromFile (dmMain)"),
            QStringLiteral("%1 does not exist").arg(_fileName));
    // Everything is read into a table of its own first: a file that fails halfway changes nothing.
    const std::unique_ptr<TMemTable> incoming = CreateWorkTable();
    if (!LoadArchive(_fileName, *incoming))
        return false;
    // UIDs are taken before the replace, so the secrets of rows the import dropped can be removed
    // afterwards.
    const QStringList before = Uids();
    ReplaceRows(*incoming);
    // Passwords held back during an edit refer to rows that may no longer exist, so they are
    // dropped.
    m_PendingSecrets.clear();
    const bool saved = SaveModuleManager2();
    // This runs even when the save failed. Changed is emitted in both cases, and the return value
    // reports the save.
    ForgetSecrets(before);
    Q_EMIT Changed();
    return saved;
}

void TModuleRegistry::MigrateOldModuleManagerData(TMemTable& _table, const QByteArray& _content)
{
    const QString sender = QStringLiteral("MigrateOldModuleManagerData (dmMain)");
    QByteArray bytes = _content;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QStringDecoder(QStringDecoder::Utf8)(bytes);
    QStringList lines = text.split(u'\n');
    _table.DisableControls();
    _table.Close();
    _table.Open();
    // The loop starts at 1, so the first line of the text is never taken as a row. A trailing
    // carriage return is cut, so CRLF and LF texts split alike.
    for (qsizetype n = 1; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QStringList p = line.split(u'\t');
        // Pieces 0 to 6 are the line's core; 9 and 10 came later.
        if (p.size() < 7) {
            Log(ltError, sender, QStringLiteral("Line %1 has %2 pieces; skipped").arg(n + 1).arg(p.size()));
            continue;
        }
        const QString& kind = p[1];
        std::optional<int> existing;
        const auto find = [&_table](const QString& _field, const QString& _value) -> std::optional<int> {
            const int index = _table.FieldIndex(_field);
            for (int record = 0; record < _table.TotalRecordCount(); ++record)
                if (_table.StoredValue(record, index).toString() == _value)
                    return record;
            return std::nullopt;
        };
        // For kinds 3 and 4, a row with the same identifier as piece 5 is reused and edited
        // instead of appended. Other kinds always append.
        if (kind == u"3")
            existing = find(QStringLiteral("MARVIKAPI_IDENTIFIER"), p[5]);
        else if (kind == u"4")
            existing = find(QStringLiteral("ORBITON_IDENTIFIER"), p[5]);
        bool ok = true;
        if (existing) {
            // SetRecNo is one-based while the lookup returns a zero-based record; for example,
            // record 0 becomes RecNo 1.
            _table.SetRecNo(*existing + 1);
            ok = _table.Edit();
        } else {
            ok = _table.Append() && _table.SetFieldValue(QStringLiteral("NAME"), p[0]);
            // A line without an identifier keeps the new row's own.
            if (ok && !p[6].isEmpty())
                ok = _table.SetFieldValue(QStringLiteral("UID"), p[6]);
            if (ok && p.size() > 9)
                ok = _table.SetFieldValue(QStringLiteral("ICCID"), p[9]);
            if (ok && p.size() > 10)
                ok = _table.SetFieldValue(QStringLiteral("COMMENT"), p[10]);
        }
        bool portOk = true;
        // An empty port piece becomes 0. A non-numeric one such as "80a" sets portOk false, which
        // fails kinds 2 and 3 and is logged as a bad port rather than with the table's error.
        const int port = p[3].isEmpty() ? 0 : p[3].toInt(&portOk);
        if (ok && kind == u"2") {
            ok = portOk && _table.SetFieldValue(QStringLiteral("QOR_SERVER"), p[2])
                && _table.SetFieldValue(QStringLiteral("QOR_PORT"), port)
                && _table.SetFieldValue(c_Password, p[4])
                && _table.SetFieldValue(QStringLiteral("QOR_IDENTIFIER"), p[5]);
        } else if (ok && kind == u"3") {
            ok = portOk && _table.SetFieldValue(QStringLiteral("ORBITON_SERVER"), p[2])
                && _table.SetFieldValue(QStringLiteral("ORBITON_PORT"), port)
                && _table.SetFieldValue(QStringLiteral("ORBITON_IDENTIFIER"), p[5]);
        } else if (ok && kind == u"5") {
            ok = _table.SetFieldValue(QStringLiteral("DIRECT_IP_ADDRESS_A"), p[5]);
        }
        // Flags are derived from the filled columns just before posting, so they match what the
        // line set.
        if (ok) {
            RefreshFlags(_table);
            ok = _table.Post();
        }
        if (!ok) {
            Log(ltError, sender,
                QStringLiteral("Line %1: %2")
                    .arg(n + 1)
                    .arg(portOk ? _table.LastError() : QStringLiteral("bad port ") + p[3]));
            // Cancel drops the half-filled row, so the next line starts from browse state.
            _table.Cancel();
        }
    }
    _table.EnableControls();
}

void TModuleRegistry::RequestSecrets()
{
    if (!m_Secrets)
        return;
    // Each row with a non-empty UID gets one read request. The answers are not awaited here.
    const int uid = m_Table->FieldIndex(QStringLiteral("UID"));
    for (int record = 0; record < m_Table->TotalRecordCount(); ++record) {
        const QString key = m_Table->StoredValue(record, uid).toString();
        if (!key.isEmpty())
            m_Secrets->ReadSecret(key);
    }
}

void TModuleRegistry::SyncSecrets()
{
    if (!m_Secrets)
        return;
    const int uidField = m_Table->FieldIndex(QStringLiteral("UID"));
    const int passwordField = m_Table->FieldIndex(c_Password);
    // These are the UIDs seen in the table. Any UID this run knows of that is not among them has
    // its secret removed below.
    QSet<QString> present;
    for (int record = 0; record < m_Table->TotalRecordCount(); ++record) {
        const QString uid = m_Table->StoredValue(record, uidField).toString();
        if (uid.isEmpty())
            continue;
        present.insert(uid);
        const QString password = m_Table->StoredValue(record, passwordField).toString();
        // For example, an unknown UID with an empty password is skipped, and an unknown UID with
        // "X" is written. A known UID whose password changed from "X" to empty is written as
        // empty.
        const auto known = m_StoredSecrets.constFind(uid);
        // A password the store has not answered for yet is not overwritten with nothing.
        if (known == m_StoredSecrets.cend() ? password.isEmpty() : *known == password)
            continue;
        m_StoredSecrets.insert(uid, password);
        // Each write and each removal raises the count that PendingSecretWrites reports.
        ++m_PendingWrites;
        m_Secrets->WriteSecret(uid, password);
    }
    for (auto it = m_StoredSecrets.begin(); it != m_StoredSecrets.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        ++m_PendingWrites;
        m_Secrets->RemoveSecret(it.key());
        // erase returns the next iterator, so removing entries while walking the hash skips none.
        it = m_StoredSecrets.erase(it);
    }
}

QStringList TModuleRegistry::Uids() const
{
    QStringList uids;
    const int field = m_Table->FieldIndex(QStringLiteral("UID"));
    for (int record = 0; record < m_Table->TotalRecordCount(); ++record)
        uids.append(m_Table->StoredValue(record, field).toString());
    return uids;
}

void TModuleRegistry::ForgetSecrets(const QStringList& _uids)
{
    if (!m_Secrets)
        return;
    const QStringList present = Uids();
    for (const QString& uid : _uids) {
        // A UID that an imported row brought back keeps its secret. Empty UIDs are skipped.
        if (uid.isEmpty() || present.contains(uid))
            continue;
        m_StoredSecrets.remove(uid);
        ++m_PendingWrites;
        m_Secrets->RemoveSecret(uid);
    }
}

void TModuleRegistry::SecretArrived(
    const QString& _key, bool _found, const QString& _secret, const QString& _error)
{
    if (!_error.isEmpty())
        Log(ltWarning, QStringLiteral("ModuleRegistry"), QStringLiteral("Secret store: ") + _error);
    // A missing secret, or one for a UID this run already wrote or received, is ignored, so a late
    // answer cannot replace a newer password.
    if (!_found || m_StoredSecrets.contains(_key))
        return;
    m_StoredSecrets.insert(_key, _secret);
    // Filling would need a second edit while one is open, so the password is kept in
    // m_PendingSecrets for FillPendingSecrets.
    if (m_Table->Editing())
        m_PendingSecrets.insert(_key, _secret);
    else
        FillSecret(_key, _secret);
}

void TModuleRegistry::FillSecret(const QString& _uid, const QString& _secret)
{
    const std::optional<int> record = FindRecord(QStringLiteral("UID"), _uid);
    // A password typed meanwhile is newer than the stored one.
    if (!record || !StoredValue(*record, c_Password).toString().isEmpty())
        return;
    // Controls are disabled and the bookmark and filter are remembered, so views keep their row
    // and filter. The filter is lifted so Locate can reach a row it hides, then both are restored.
    m_Table->DisableControls();
    const qint64 remembered = m_Table->Bookmark();
    const bool filtered = m_Table->Filtered();
    m_Table->SetFiltered(false);
    if (m_Table->Locate(QStringLiteral("UID"), _uid) && m_Table->Edit()) {
        m_Table->SetFieldValue(c_Password, _secret);
        m_Table->Post();
    }
    m_Table->SetFiltered(filtered);
    // A zero bookmark means none was taken, and a bookmark whose row is gone is not followed.
    if (remembered && m_Table->BookmarkValid(remembered))
        m_Table->GotoBookmark(remembered);
    m_Table->EnableControls();
    // A chosen central-server module gets its password into the connection fields now.
    if (m_Settings.Text(QStringLiteral("QOR_MODULE")) == _uid)
        ApplyChoice(_uid);
    Q_EMIT SecretLoaded(_uid);
}

void TModuleRegistry::FillPendingSecrets()
{
    // std::exchange takes the map and leaves the member empty before any fill runs, so each
    // deferred password is applied once.
    const QHash<QString, QString> pending = std::exchange(m_PendingSecrets, {});
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        FillSecret(it.key(), it.value());
}
