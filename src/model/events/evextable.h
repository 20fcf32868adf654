#pragma once

#include "model/tables/mirroredtable.h"

#include <QSet>
#include <QString>

class TMemField;

// Operation types (TYPE) of an operation row.
inline constexpr int c_EvexRelayControl = 1;
inline constexpr int c_EvexTransmission = 2;
inline constexpr int c_EvexSms = 10;

// The operations of an event table (INEVEX, TAMEVEX, SRVEVEX): the detail of the event table it is
// built on. It shows the live operations of the focused event only, follows the focus by itself and
// keeps its rows sorted by EV_UID, so the operations of one event lie together.
//
// CMD (what the module stores, Base64 of UTF-8) and CMD.DISPLAY (the command in clear) follow each
// other; SHEMA.DISPLAY names the schema of a transmission. The event's HAS_TRANSMISSION is kept in
// step with the operations by UpdateHasTransmission and after a read.
class TEvexTable : public TMirroredTable
{
public:
    TEvexTable(const QString& _moduleTable, const QString& _memTableName, const QString& _refreshSender,
        TMemTable& _events);

    bool RowVisible(const TMemTable& _table) const override;
    // The UID of the event whose operations are shown.
    const QString& MasterUid() const { return m_MasterUid; }

    // Whether a live operation of the event is a transmission.
    bool HasLiveTransmission(const QString& _eventUid) const;
    // UIDs of the events that have a live transmission.
    QSet<QString> EventsWithLiveTransmission() const;
    // Sets the event's HAS_TRANSMISSION from its operations; the focused event stays focused.
    void UpdateHasTransmission(const QString& _eventUid);

protected:
    void AfterStore() override;

private:
    void FollowMaster();
    void OnCmdChange(TMemField& _sender);
    void OnCmdDisplayChange(TMemField& _sender);
    void UpdateShemaDisplay();
    void SetHasTransmission(const QString& _eventUid, bool _value);

    TMemTable& m_Events;
    QString m_MasterUid;
    // Held while one of the coupled columns assigns the other, so that neither re-enters.
    bool m_OnEncrypting = false;
};
