/*
 * Maps each event kind to its page title, dialog caption, taken-pair message and delete question.
 */
#include "ui/eventkind.h"

#include "common/localizedtexts.h"

const TEventKindTexts& EventKindTexts(TEventKind _kind)
{
    static const TEventKindTexts texts[] = {
        { &Texts::PageInputEvents, &Texts::InEventDlgCaption, &Texts::InEventIsNotUnique,
            &Texts::DeleteInEventQuestion },
        { &Texts::PageTamperEvents, &Texts::TamEventDlgCaption, &Texts::TamEventIsNotUnique,
            &Texts::DeleteTamEventQuestion },
        { &Texts::PageServiceEvents, &Texts::ServiceEventDlgCaption, &Texts::ServiceEventIsNotUnique,
            &Texts::DeleteServiceEventQuestion },
    };
    // Indexed by the enum value, so the rows must follow the order ekInput, ekTamper, ekService.
    return texts[_kind];
}
