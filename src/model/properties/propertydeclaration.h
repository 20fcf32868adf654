#pragma once

#include "common/memvalue.h"

#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

class TLocalizedText;

// What a value must be beyond its field's type and width. Masks are regular expressions the whole
// value must match; lists name every value allowed; ranges are inclusive.
enum TPropertyRuleKind : uint8_t { rkNone, rkMask, rkRange, rkList, rkLinkKey, rkPin, rkIpAddress, rkVolts };

// One value of a list property and the caption its editor shows (nullptr: the value itself).
struct TPropertyChoice
{
    QString Value;
    const TLocalizedText* Caption = nullptr;
};

struct TPropertyRule
{
    TPropertyRuleKind Kind = rkNone;
    QString Mask; // rkMask, as shown in the refusal
    QRegularExpression MaskExpression; // the mask anchored to the whole value
    std::vector<TPropertyChoice> Choices; // rkList, in the order a refusal names them
    int Min = 0; // rkRange, rkVolts
    int Max = 0;
};

// The lookup table a choice editor offers.
enum TPropertyLookup : uint8_t {
    plNone,
    plProtocols,
    plNetworkProtocols,
    plEnable,
    plTimeType,
    plInterfaces,
    plGsmMode,
    plFactoryResetLockStates,
    plLsMeasurements,
    plTimeZones,
};

// The kind of editor a property gets.
enum TPropertyEditorKind : uint8_t { pkText, pkChoice, pkSwitch };

// The change handler that keeps a property and its other forms in step.
enum TPropertyHandler : uint8_t {
    phNone,
    phQuantity,
    phMeasurement,
    phHexValue,
    phSplitUserCode,
    phJoinUserCode,
    phProtocol,
    phReceiverCaption,
    phVoltage,
    phSmsLimit,
    phPin,
    phCommonUserCode,
    phExpansionBoard,
    phTimeZone,
    phFactoryResetLock,
};

// Everything the program knows of one field of the properties record, in one place: the record
// builds its field from it, the value checks of the window and of the command line apply its rule,
// the data module attaches its handler, and the window builds and guards its editor after it. The
// key is the module's own name of the property ("IPC1:CFG.LFQ"): the same string on the wire, in
// configuration files and in the editors.
struct TPropertyDeclaration
{
    QString Key;
    TMemFieldType Type = ftString;
    int Width = 0; // characters of a string field
    int Mark = 0; // c_MarkModule or c_MarkDerived
    TPropertyRule Rule;
    TPropertyHandler Handler = phNone;

    // The value a new record receives, and when: defaults are set step by step, and within a step
    // in field order, because some handlers read fields an earlier step has set. An invalid value
    // leaves the field at its type's empty value.
    QVariant Default;
    int DefaultStep = 0;
    // Only the module's values are compared before a write; the account-code displays are never
    // written and have no place in the comparison base.
    bool Compared = true;

    // The editor: the access level that may edit it (0 everyone, 1 administrator, 2 super
    // administrator), its kind, the lookup a choice offers and the tip it shows.
    int AccessLevel = 0;
    TPropertyEditorKind Editor = pkText;
    TPropertyLookup Lookup = plNone;
    const TLocalizedText* Tip = nullptr;
};

// Every field of the properties record, in field order (which is also the order of a write).
const std::vector<TPropertyDeclaration>& PropertyDeclarations();
// The declaration of that exact key, or nullptr.
const TPropertyDeclaration* FindPropertyDeclaration(const QString& _key);
