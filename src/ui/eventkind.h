#pragma once

#include <cstdint>

class TLocalizedText;

// Which of the three event tables a page or dialog serves. Input and tamper events refer to an
// input, service events to an error type of the module.
enum TEventKind : uint8_t { ekInput, ekTamper, ekService };

// The texts that differ between the three kinds.
struct TEventKindTexts
{
    const TLocalizedText* Page;
    const TLocalizedText* DialogCaption;
    const TLocalizedText* PairTaken;
    const TLocalizedText* DeleteQuestion;
};
const TEventKindTexts& EventKindTexts(TEventKind _kind);
