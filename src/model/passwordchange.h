#pragma once

#include "protocol/jobhandle.h"
#include "protocol/passwordrequests.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

class TDataSlot;
class TLocalizedText;

enum TPasswordOperationStatus : uint8_t {
    pcsNone = 0,
    pcsCheckPassword = 1,
    pcsCheckPasswordSuccess = 2,
    pcsCheckPasswordFailed = 3,
    pcsChangePassword = 4,
    pcsChangePasswordSuccess = 5,
    pcsChangePasswordFailed = 6
};

// Which password entry a character is typed into: the current password may hold a question mark,
// a new one may not (the module's command syntax uses it).
enum TPasswordEntry : uint8_t { peCurrent, peNew };

bool IsPasswordEntryCharacterAllowed(QChar _ch, TPasswordEntry _entry);
// 4 to 8 characters, each allowed in the entry.
bool IsValidPasswordEntry(const QString& _password, TPasswordEntry _entry);
// The first refusal of a password change's three entries, in the order the user is told of them
// (a missing entry, then the two new ones differing, then a length or character fault), or
// nullptr when the change may go to the module.
const TLocalizedText* CheckPasswordEntries(
    const QString& _current, const QString& _new, const QString& _confirmation);

// Changing one of the module's passwords: the current one is checked at the level, then the new
// one's digest is sent. Both jobs go through the worker and report through their handles; nothing
// here waits. The whole operation has a bound: a worker that never answers ends it as failed.
// A cancelled or failed job never counts as an acceptance or a success, whatever its text.
class TPasswordChange : public QObject
{
    Q_OBJECT
public:
    static constexpr int c_DefaultBoundMs = 30000;

    explicit TPasswordChange(QObject* _parent = nullptr);
    ~TPasswordChange() override;

    // The worker jobs go to; g_DataSlot when none is set.
    void SetDataSlot(TDataSlot* _slot) { m_Slot = _slot; }
    void SetBoundMs(int _ms) { m_Bound.setInterval(_ms); }

    // Starts the check. False (and nothing sent) while an operation runs or without a worker.
    bool Start(TPasswordLevel _level, const QString& _currentPassword, const QString& _newPassword);
    // Ends a running operation as failed; its job is cancelled.
    void Cancel();

    bool Running() const { return m_Running; }
    TPasswordOperationStatus Status() const { return m_Status; }
    TPasswordLevel Level() const { return m_Level; }
    // True when the last operation ended at its bound.
    bool TimedOut() const { return m_TimedOut; }

Q_SIGNALS:
    void statusChanged(TPasswordOperationStatus _status);
    // Once per operation, with pcsCheckPasswordFailed, pcsChangePasswordSuccess or
    // pcsChangePasswordFailed.
    void ended(TPasswordOperationStatus _status);

private:
    void SetStatus(TPasswordOperationStatus _status);
    void Watch(const TJobHandle::TPtr& _handle, void (TPasswordChange::*_ended)());
    void CheckEnded();
    void ChangeEnded();
    void End(TPasswordOperationStatus _status);
    void BoundReached();
    TDataSlot* Slot() const;

    TDataSlot* m_Slot = nullptr;
    QTimer m_Bound;
    TJobHandle::TPtr m_Job;
    QMetaObject::Connection m_JobConnection;
    TPasswordLevel m_Level = TPasswordLevel::plNone;
    TPasswordOperationStatus m_Status = pcsNone;
    // Held only between the check and the change.
    QString m_NewDigest;
    bool m_Running = false;
    bool m_TimedOut = false;
};
