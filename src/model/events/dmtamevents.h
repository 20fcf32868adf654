/*
 * Gives the shared input-event logic the tamper page's names. Each method passes straight to
 * TdmInputEventBase, which builds the tamper defaults from the same input table the input events
 * use.
 */
#pragma once

#include "model/events/dminputeventbase.h"

// The tamper events (TAMEV and TAMEVEX): the data module behind the "Szabotázs események" page.
class TdmTamEvents : public TdmInputEventBase
{
public:
    // The base class keeps a reference to _inputs, so the table must outlive this module.
    explicit TdmTamEvents(TMemTable& _inputs);

    void InitTamEvents() { InitEvents(); }
    void InitTamEventsEvex() { InitEvex(); }
    void InitTamEventTypes() { InitEventTypes(); }
    bool AppendTamEvents() { return AppendEvents(); }
    bool CloneTamEvent() { return CloneEvent(); }
    bool ModifyTamEvent() { return ModifyEvent(); }
    bool DeleteTamEvent() { return DeleteEvent(); }
    bool PostTamEvent(int _recordStatus) { return PostEvent(_recordStatus); }
    void CancelTamEvent() { CancelEvent(); }
    bool AppendTamEventsEvex() { return AppendEvex(); }
    bool CloneTamEventsEvex() { return CloneEvex(); }
    bool ModifyTamEventsEvex() { return ModifyEvex(); }
    bool DeleteTamEventsEvex() { return DeleteEvex(); }
    bool PostTamEventsEvex(int _recordStatus) { return PostEvex(_recordStatus); }
    void CancelTamEventsEvex() { CancelEvex(); }
    // With true, only inputs numbered 7 and above get default events.
    void FillTamEvents(bool _extensionOnly) { FillEvents(_extensionOnly); }
};
