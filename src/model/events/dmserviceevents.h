#pragma once

#include "model/events/dmbase.h"
#include "model/events/errortypes.h"

// The service events (SRVEV and SRVEVEX): the data module behind the "Szervíz események" page. Each
// event names an error type of the module; the error types are this module's own lookup.
class TdmServiceEvents : public TdmBase
{
public:
    TdmServiceEvents();

    TErrorTypes& ErrorTypes() { return m_ErrorTypes; }

    void FillEvents(bool _extensionOnly) override;
    void FillValidationArray(TValidationArray& _array) override;

    void InitServiceEvents() { InitEvents(); }
    void InitServiceEventsEvex() { InitEvex(); }
    void InitServiceEventTypes() { InitEventTypes(); }
    void InitErrorTypes() { m_ErrorTypes.Init(); }
    bool AppendServiceEvents() { return AppendEvents(); }
    bool CloneServiceEvent() { return CloneEvent(); }
    bool ModifyServiceEvent() { return ModifyEvent(); }
    bool DeleteServiceEvent() { return DeleteEvent(); }
    bool PostServiceEvent(int _recordStatus) { return PostEvent(_recordStatus); }
    void CancelServiceEvent() { CancelEvent(); }
    bool AppendServiceEventsEvex() { return AppendEvex(); }
    bool CloneServiceEventsEvex() { return CloneEvex(); }
    bool ModifyServiceEventsEvex() { return ModifyEvex(); }
    bool DeleteServiceEventsEvex() { return DeleteEvex(); }
    bool PostServiceEventsEvex(int _recordStatus) { return PostEvex(_recordStatus); }
    void CancelServiceEventsEvex() { CancelEvex(); }
    // Every error type's alarm and, where it recovers, its recovery; the module has no extension
    // of its own here, so _extensionOnly changes nothing.
    void FillServiceEvents() { FillEvents(false); }

protected:
    QString Reference(int _row) const override;

private:
    TErrorTypes m_ErrorTypes;
};
