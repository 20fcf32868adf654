#pragma once

#include "core/connectionmode.h"
#include "files/secretstore.h"
#include "model/settings/moduleregistrylookup.h"
#include "model/tables/nameregister.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TMemTable;
class TSettings;

// The user's address book of modules (mdModuleManager2): one row per module with its name, SIM data,
// comment and the connection parameters of each network mode. It is kept on disk after every change
// (the working copy, a memory-table file replaced atomically), fills a mode's connection settings from
// a chosen row, adds or updates the row of the module being connected, and is exported to and
// imported from ".mmd2" archives (".mmd", the earlier layout, is imported only).
//
// The central server's password of a row (QOR_SERVER_PASSWORD) never reaches the working copy: it is
// a hidden column, kept in the secret store under the row's UID and filled in when the store answers.
// Without a store the password lives only for the run.
//
// Lives in the GUI thread (the command-line tool's main thread).
class TModuleRegistry : public QObject, public TModuleRegistryLookup
{
    Q_OBJECT
public:
    static const QString TableName; // "mdModuleManager2"
    static const QString WorkingCopyName; // "veridan-remoter.modules3"
    static const QString OldWorkingCopyName; // "VeridanRemoter.modules3"
    static const QString ExportEntryName; // "modules3.mds"
    static const QString OldExportEntryName; // "modules.mds"

    struct THooks
    {
        // A module status value (ICC1, ICC2, GIPA, GIPA1, TID, FWV); empty when unknown.
        std::function<QString(const QString& _key)> StatusValue;
        std::function<bool()> Connected;
    };

    // _folder: where the working copy lives (the user's data folder). _settings receives the
    // parameters of chosen modules; _secrets may be null (no store: passwords live for the run only).
    TModuleRegistry(TSettings& _settings, const QString& _folder, TSecretStore* _secrets = nullptr,
        QObject* _parent = nullptr);
    ~TModuleRegistry() override;

    // A table with the registry's columns, as the working copy, exports and imports are built in.
    static std::unique_ptr<TMemTable> CreateTable(const QString& _name = TableName);
    // An open table of the registry's columns whose new rows get the registry's defaults (imports are
    // built in one before they replace the registry).
    std::unique_ptr<TMemTable> CreateWorkTable() const;
    // The derived flags QOR, ORBITON, MARVIKAPI and DIRECT_IP of the table's row being edited.
    static void RefreshFlags(TMemTable& _table);
    // A new registry identifier: 8 upper-case hexadecimal digits of a fresh GUID.
    static QString NewUid();

    TMemTable& Table() { return *m_Table; }
    const TMemTable& Table() const { return *m_Table; }
    void SetHooks(THooks _hooks) { m_Hooks = std::move(_hooks); }
    QString WorkingCopyFile() const;
    const QString& LastError() const { return m_LastError; }
    TSecretStore* SecretStore() const { return m_Secrets; }
    // Writes the secret store has not confirmed yet (a program that ends waits for SecretsSettled).
    int PendingSecretWrites() const { return m_PendingWrites; }

    // Opens the table; moves the working copy of the older name to the current one when only that
    // exists; loads the working copy; asks the secret store for the rows' passwords.
    bool InitModuleManager2();
    // Writes the working copy (while the table is open); false, the old copy intact, on failure.
    bool SaveModuleManager2();
    // On connect in a network mode: adds or updates the row of the module being connected and makes
    // it the mode's chosen module (the cloud mode's choice excepted).
    bool AddToModuleManager2(TConnectionMode _mode);
    // Makes the row _module the chosen module of the mode and copies its parameters into the
    // settings; false (settings untouched) when there is no such row or it lacks the mode's
    // parameters.
    bool GetModuleFromManager(const QString& _module, TConnectionMode _mode);
    // The module dialog's OK: posts the row, saves, and hands a chosen module's change to the settings.
    bool PostModuleManager2();
    void CancelModuleManager2();
    // The derived flags of the row being edited (nothing when none is).
    void RefreshModuleManager2();

    // The page's edits; each leaves the row in insert or edit state for the dialog (Append, Clone,
    // Modify) or deletes and saves (Delete). False when nothing was started or deleted.
    bool AppendModule();
    bool CloneModule();
    bool ModifyModule();
    bool DeleteModule();

    void InitNames();
    void ClearNames() { m_Names.ClearNames(); }
    bool IsNameUnique(const QString& _name, qint64 _recId) const
    {
        return m_Names.IsNameUnique(_name, _recId);
    }

    // Export to an ".mmd2" archive (written atomically); false with LastError on failure.
    bool SaveModulesToFile(const QString& _fileName);
    // Import of an ".mmd2" (replaces the registry) or ".mmd" file (the earlier layout). The new rows
    // take the registry's place only when the whole file was read; otherwise the registry stays as it
    // was and LastError says why.
    bool LoadModulesFromFile(const QString& _fileName);
    // Reads an earlier-layout "modules.mds" text into _table (emptied first). A line that cannot be
    // taken is logged and skipped.
    void MigrateOldModuleManagerData(TMemTable& _table, const QByteArray& _content);

    // The row of the module with this name (exact), without moving the current row.
    std::optional<int> FindByName(const QString& _name) const;
    // The stored value of a field of a record in table order.
    QVariant StoredValue(int _record, const QString& _field) const;

    // TModuleRegistryLookup
    std::optional<TRegisteredModule> FindModule(const QString& _uid) const override;

    // The connected module's identifier while it is not registered yet (new rows take its SIM data).
    const QString& OrbitonTip() const { return m_OrbitonTip; }

Q_SIGNALS:
    // The registry's rows changed and were saved (or an import replaced them).
    void Changed();
    // The secret store cannot keep passwords on this desktop; said once.
    void SecretStoreUnavailable(const QString& _reason);
    // A row's password arrived from the secret store.
    void SecretLoaded(const QString& _uid);
    // The store has answered every write.
    void SecretsSettled();

private:
    void InitNewRecord(TMemTable& _table) const;
    std::optional<int> FindRecord(const QString& _field, const QString& _value) const;
    // Copies the current row's parameters into the settings of the first mode that has chosen it.
    void ApplyModuleToSettings();
    void ApplyChoice(const QString& _uid);
    bool ReplaceRows(const TMemTable& _source);
    bool LoadArchive(const QString& _fileName, TMemTable& _target);
    QByteArray IdentificationFile(QString& _name) const;
    bool Fail(const QString& _sender, const QString& _text);

    // Secrets.
    void RequestSecrets();
    void SyncSecrets();
    void SecretArrived(const QString& _key, bool _found, const QString& _secret, const QString& _error);
    void FillSecret(const QString& _uid, const QString& _secret);
    void FillPendingSecrets();
    // Removes the secrets of rows that are gone (unless a row of the same UID is back).
    void ForgetSecrets(const QStringList& _uids);
    QStringList Uids() const;

    TSettings& m_Settings;
    QString m_Folder;
    QPointer<TSecretStore> m_Secrets;
    std::unique_ptr<TMemTable> m_Table;
    TNameRegister m_Names;
    QString m_OrbitonTip;
    THooks m_Hooks;
    QString m_LastError;
    // What the secret store holds, as far as this run knows: UID -> password.
    QHash<QString, QString> m_StoredSecrets;
    // Passwords that arrived while a row was being edited.
    QHash<QString, QString> m_PendingSecrets;
    int m_PendingWrites = 0;
};
