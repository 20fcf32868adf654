/*
 * Gives the shared input-event logic the input event page's names. Every method passes straight to
 * TdmInputEventBase, so all behaviour lives in the base class. The events and their operations
 * (evex) each get init, append, clone, modify, delete, post and cancel.
 */
#pragma once

#include "model/events/dminputeventbase.h"

// The input events (INEV and INEVEX): the data module behind the "Bemeneti események" page.
class TdmInEvents : public TdmInputEventBase
{
public:
    explicit TdmInEvents(TMemTable& _inputs);

    void InitInEvents() { InitEvents(); }
    void InitInEventsEvex() { InitEvex(); }
    void InitInEventTypes() { InitEventTypes(); }
    bool AppendInEvents() { return AppendEvents(); }
    bool CloneInEvent() { return CloneEvent(); }
    bool ModifyInEvent() { return ModifyEvent(); }
    bool DeleteInEvent() { return DeleteEvent(); }
    bool PostInEvent(int _recordStatus) { return PostEvent(_recordStatus); }
    void CancelInEvent() { CancelEvent(); }
    bool AppendInEventsEvex() { return AppendEvex(); }
    bool CloneInEventsEvex() { return CloneEvex(); }
    bool ModifyInEventsEvex() { return ModifyEvex(); }
    bool DeleteInEventsEvex() { return DeleteEvex(); }
    bool PostInEventsEvex(int _recordStatus) { return PostEvex(_recordStatus); }
    void CancelInEventsEvex() { CancelEvex(); }
    // With true, only inputs numbered 7 and above get default events; with false, every input row
    // does.
    void FillInEvents(bool _extensionOnly) { FillEvents(_extensionOnly); }
};
