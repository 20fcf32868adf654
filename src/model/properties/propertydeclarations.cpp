// The declarations of the properties record, one per field.
#include "common/localizedtexts.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertydeclaration.h"

#include <QHash>

#include <initializer_list>

namespace {

// Steps of the defaults (see TPropertyDeclaration::DefaultStep). The receivers' first defaults go
// receiver by receiver: the protocol handler of a receiver may touch its other fields.
constexpr int c_StepReceiver = 100; // + 10 * receiver + position
// Steps run in ascending order. Every receiver step (100 + 10 * receiver + position, at most 147
// for receiver 4) lies below this one.
constexpr int c_StepCloudAndTest = 200;
constexpr int c_StepTimeType = 300;
constexpr int c_StepZoneAndBattery = 400;
constexpr int c_StepInterface = 500;
constexpr int c_StepUserCode = 600;
constexpr int c_StepGroupCode = 700;
constexpr int c_StepModuleId = 800;
constexpr int c_StepRemoteServer = 900;

// Wide enough for every 32-bit value: a module may hold identifiers above FFF although the editor
// takes three digits.
constexpr int c_HexWidth = 8;

// Masks are anchored when declared, so a phone number is a plus or a digit followed by up to 30
// digits, 31 characters in all.
const char* const c_PhoneMask = "[+0-9][0-9]{0,30}";
const char* const c_HostMask = "[0-9a-zA-Z.-]{1,50}";
// Exactly three upper-case digits; the mask refuses lower case, although ParseHexForm accepts
// either case.
const char* const c_Hex3Mask = "[0-9A-F]{3}";

// Declares one field after the other; the setters refine the last one declared.
class TDeclarer
{
public:
    // Holds a reference to the list, which must outlive the declarer. Every setter returns the
    // declarer, so calls chain on the field just added.
    explicit TDeclarer(std::vector<TPropertyDeclaration>& _list)
        : m_List(_list)
    { }

    // Both marks are below c_MarkLocked, so both kinds are read from the module, but only
    // c_MarkModule lets a write send the field.
    TDeclarer& Module(const QString& _key, TMemFieldType _type, int _width = 0)
    {
        return Add(_key, _type, _width, c_MarkModule);
    }
    TDeclarer& Derived(const QString& _key, TMemFieldType _type, int _width = 0)
    {
        return Add(_key, _type, _width, c_MarkDerived);
    }

    // Anchoring makes the pattern match the whole value: "[0-9]*" refuses "12a" rather than
    // finding "12" in it.
    TDeclarer& Mask(const char* _mask)
    {
        Last().Rule.Kind = rkMask;
        Last().Rule.Mask = QString::fromLatin1(_mask);
        Last().Rule.MaskExpression
            = QRegularExpression(QRegularExpression::anchoredPattern(Last().Rule.Mask));
        return *this;
    }
    // The same setter serves rkVolts, whose bounds are whole volts, for the display fields of
    // millivolt module values.
    TDeclarer& Range(int _min, int _max, TPropertyRuleKind _kind = rkRange)
    {
        Last().Rule.Kind = _kind;
        Last().Rule.Min = _min;
        Last().Rule.Max = _max;
        return *this;
    }
    TDeclarer& List(std::initializer_list<TPropertyChoice> _choices)
    {
        Last().Rule.Kind = rkList;
        Last().Rule.Choices = _choices;
        return *this;
    }
    TDeclarer& Rule(TPropertyRuleKind _kind)
    {
        Last().Rule.Kind = _kind;
        return *this;
    }
    TDeclarer& Handler(TPropertyHandler _handler)
    {
        Last().Handler = _handler;
        return *this;
    }
    // Acts on the field declared last, so a call on its own, as for receivers 3 and 4 in
    // DeclareReceiver, still reaches the field just added.
    TDeclarer& Default(const QVariant& _value, int _step)
    {
        Last().Default = _value;
        Last().DefaultStep = _step;
        return *this;
    }
    TDeclarer& NotCompared()
    {
        Last().Compared = false;
        return *this;
    }
    TDeclarer& Access(int _level)
    {
        Last().AccessLevel = _level;
        return *this;
    }
    TDeclarer& Choice(TPropertyLookup _lookup)
    {
        Last().Editor = pkChoice;
        Last().Lookup = _lookup;
        return *this;
    }
    TDeclarer& Switch()
    {
        Last().Editor = pkSwitch;
        return *this;
    }
    // Only the address is kept, so the text must outlive the declarations, which live for the
    // whole run.
    TDeclarer& Tip(const TLocalizedText& _tip)
    {
        Last().Tip = &_tip;
        return *this;
    }

private:
    // Starts a declaration with no rule, no handler and no default; it is compared and everyone
    // may edit it. The setters then refine it in place.
    TDeclarer& Add(const QString& _key, TMemFieldType _type, int _width, int _mark)
    {
        TPropertyDeclaration declaration;
        declaration.Key = _key;
        declaration.Type = _type;
        declaration.Width = _width;
        declaration.Mark = _mark;
        m_List.push_back(std::move(declaration));
        return *this;
    }
    // back() on an empty list is undefined, so a setter must always follow at least one Module or
    // Derived call.
    TPropertyDeclaration& Last() { return m_List.back(); }

    std::vector<TPropertyDeclaration>& m_List;
};

constexpr int c_Admin = 1;
constexpr int c_SuperAdmin = 2;

// Declares the fourteen module fields of receiver _n under keys "IPC<n>:CFG.<name>". Their first
// defaults use the receiver's own step block, and the rest use the shared later steps.
void DeclareReceiver(TDeclarer& _d, int _n)
{
    const auto key = [_n](const char* _name) { return ReceiverKey(_n, QLatin1String(_name)); };
    // Receiver 2 gets step 120: the port at 120, the protocol at 121 and LFQ at 122. The LFQ forms
    // follow at 123 to 125, NP at 126 and FORCE at 127, so each receiver's block ends before the
    // next begins.
    const int step = c_StepReceiver + 10 * _n;
    _d.Module(key("IP"), ftString, 35)
        .Rule(rkIpAddress)
        .Handler(phReceiverCaption)
        .Access(c_Admin)
        .Tip(Texts::TipIpAddress);
    _d.Module(key("PORT"), ftInteger).Range(0, 65535).Default(3333, step).Access(c_Admin).Tip(Texts::TipPort);
    _d.Module(key("PROTO"), ftString, 10)
        .List({ { QStringLiteral("QOR") }, { QStringLiteral("SIA IP") }, { QStringLiteral("ORBITON") } })
        .Handler(phProtocol)
        .Default(QStringLiteral("QOR"), step + 1)
        .Access(c_Admin)
        .Choice(plProtocols);
    _d.Module(key("LFQ"), ftInteger).Handler(phQuantity).Default(60000, step + 2);
    _d.Module(key("NAME"), ftString, 35).Handler(phReceiverCaption).Access(c_Admin).Tip(Texts::TipText);
    _d.Module(key("NP"), ftString, 5)
        .List({ { QStringLiteral("TCP") }, { QStringLiteral("UDP") } })
        .Default(QStringLiteral("TCP"), step + 6)
        .Access(c_Admin)
        .Choice(plNetworkProtocols);
    _d.Module(key("FORCE"), ftInteger).Range(0, 1).Default(1, step + 7).Access(c_Admin).Choice(plEnable);
    // CRK has neither a default nor an access level, so a new record leaves it empty and everyone
    // may edit it.
    _d.Module(key("CRK"), ftString, 32).Rule(rkLinkKey).Tip(Texts::TipLinkKey);
    // The time type default belongs to the common step 300, so all four receivers get it only
    // after every receiver block is done.
    _d.Module(key("TT"), ftString, 5)
        .List({ { QStringLiteral("U"), &Texts::UTC }, { QStringLiteral("L"), &Texts::Local } })
        .Default(QStringLiteral("U"), c_StepTimeType)
        .Access(c_Admin)
        .Choice(plTimeType);
    _d.Module(key("IF"), ftInteger).Range(0, 1).Access(c_Admin).Choice(plInterfaces);
    // The first two receivers use the first interface, which is every integer's empty value.
    if (_n > 2)
        _d.Default(1, c_StepInterface);
    // CS has no default, so it starts at the integer empty value 0.
    _d.Module(key("CS"), ftInteger).Switch();
    // The prefix belongs to "SIA IP" only; the editors take it and the code separately.
    _d.Module(key("UC"), ftString, 6)
        .Mask("([0-9A-F]{2})?[0-9A-F]{4}")
        .Handler(phSplitUserCode)
        .Default(QStringLiteral("0000"), c_StepUserCode);
    // Group code and module identifier get their zero defaults in separate later steps: SID at 700
    // before DID at 800.
    _d.Module(key("SID"), ftInteger).Handler(phHexValue).Default(0, c_StepGroupCode);
    _d.Module(key("DID"), ftInteger).Handler(phHexValue).Default(0, c_StepModuleId);
}

// Declares receiver _n's derived forms. They share the step block of its module fields, so their
// defaults interleave with them even though the fields sit later in the list.
void DeclareReceiverDisplays(TDeclarer& _d, int _n)
{
    const auto key = [_n](const char* _name) { return ReceiverKey(_n, QLatin1String(_name)); };
    const int step = c_StepReceiver + 10 * _n;
    // The three LFQ defaults agree with LFQ's 60000: unit 3 (tuMinute in propertyconversions.h) at
    // step + 3, then rate 60000 at step + 4, then display 1.0 at step + 5, since 1 × 60000 ms is
    // 60000.
    _d.Derived(key("LFQ.DISPLAY"), ftFloat)
        .Handler(phQuantity)
        .Default(1.0, step + 5)
        .Access(c_Admin)
        .Tip(Texts::TipLifeSignal);
    _d.Derived(key("LFQ.ME"), ftInteger)
        .Handler(phMeasurement)
        .Default(3, step + 3)
        .Access(c_Admin)
        .Choice(plLsMeasurements);
    _d.Derived(key("LFQ.RATE"), ftInteger).Default(60000, step + 4);
    // NotCompared keeps both user-code displays out of the comparison base that
    // CreatePropertyFields builds.
    _d.Derived(key("UC.DISPLAY1"), ftString, 2)
        .Mask("[0-9A-F]{2}")
        .Handler(phJoinUserCode)
        .NotCompared()
        .Access(c_SuperAdmin)
        .Tip(Texts::TipHex2);
    _d.Derived(key("UC.DISPLAY2"), ftString, 4)
        .Mask("[0-9A-F]{4}")
        .Handler(phJoinUserCode)
        .NotCompared()
        .Access(c_SuperAdmin)
        .Tip(Texts::TipHex4);
    for (const char* name : { "SID.HEX", "DID.HEX" })
        _d.Derived(key(name), ftString, c_HexWidth)
            .Mask(c_Hex3Mask)
            .Handler(phHexValue)
            .Access(c_SuperAdmin)
            .Tip(Texts::TipHex3);
}

// Builds the list in field order: all module fields first (receivers, then common settings), then
// all derived forms. Every module field therefore comes before every derived field.
std::vector<TPropertyDeclaration> Declare()
{
    std::vector<TPropertyDeclaration> list;
    TDeclarer d(list);
    const auto key = [](const char* _key) { return QString::fromLatin1(_key); };

    for (int n = 1; n <= c_ReceiverCount; ++n)
        DeclareReceiver(d, n);
    // These common keys hold no receiver digit, so ReceiverOfKey gives 0 for them.
    d.Module(key("IPC:CFG.DID"), ftInteger).Handler(phHexValue);
    d.Module(key("IPC:CFG.SID"), ftInteger).Handler(phHexValue);
    d.Module(key("IPC:CFG.UC"), ftString, 50)
        .Mask("[0-9A-F]{4}")
        .Handler(phCommonUserCode)
        .Tip(Texts::TipUserCode);
    d.Module(key("IPC:CFG.SIAID"), ftString, 50).Mask("[0-9A-F]{1,6}").Tip(Texts::TipSiaId);
    // The editor's mask holds a blank between its elements, which is how the mask editor lays the
    // entry out; the number itself has none.
    d.Module(key("CALL:FWNR1.PN"), ftString, 31).Mask(c_PhoneMask).Access(c_Admin).Tip(Texts::TipPhone);
    d.Module(key("SYS:CONF.SMODE"), ftString, 5)
        .List({ { QStringLiteral("GSM"), &Texts::BlockOnlineMode },
            { QStringLiteral("NET"), &Texts::EnableOnlineMode } })
        .Default(QStringLiteral("GSM"), c_StepCloudAndTest)
        .Access(c_Admin)
        .Choice(plGsmMode);
    d.Module(key("REM:IPR1.IP"), ftString, 50)
        .Mask(c_HostMask)
        .Default(QString::fromLatin1(c_DefaultRemoteServer), c_StepRemoteServer)
        .Tip(Texts::TipHostName);
    // The remote port is a string of any number of digits, empty included, within width 5. Unlike
    // the receiver ports, it has no numeric range.
    d.Module(key("REM:IPR1.PORT"), ftString, 5)
        .Mask("[0-9]*")
        .Default(QStringLiteral("2020"), c_StepRemoteServer)
        .Tip(Texts::TipPort);
    d.Module(key("REM:IPR1.IF"), ftInteger).Range(0, 1).Access(c_Admin).Choice(plInterfaces);
    // The test period's largest value depends on the module; the page narrows it.
    d.Module(key("TSTR:CFG.TP"), ftInteger).Range(1, 168).Default(1, c_StepCloudAndTest).Access(c_Admin);
    d.Module(key("TSTR:CFG.TS"), ftString, 5)
        .Default(QStringLiteral("00:00"), c_StepCloudAndTest)
        .Access(c_Admin)
        .Tip(Texts::TipTestTime);
    d.Module(key("NTP:CFG.H1"), ftString, 50).Access(c_Admin).Tip(Texts::TipText);
    d.Module(key("NTP:CFG.H2"), ftString, 50).Access(c_Admin).Tip(Texts::TipText);
    // Zone index 20 is set at step 400 together with the battery thresholds, after the time type
    // step.
    d.Module(key("SYS:DATE.TZI"), ftInteger)
        .Handler(phTimeZone)
        .Default(20, c_StepZoneAndBattery)
        .Access(c_Admin)
        .Choice(plTimeZones);
    // These four time fields have no defaults or editors, so a new record starts them empty.
    d.Module(key("SYS:DATE.TZ"), ftInteger);
    d.Module(key("SYS:DATE.DLEN"), ftInteger);
    d.Module(key("SYS:DATE.DLSUM"), ftString, 50);
    d.Module(key("SYS:DATE.DLWIN"), ftString, 50);
    // The millivolts 10000 to 30000 match the display ranges of 10 to 30 V declared below. The
    // defaults 11500 and 12200 read as 11.5 V and 12.2 V through MillivoltsToVolts.
    d.Module(key("ERR:CFG.P1L"), ftInteger)
        .Range(10000, 30000)
        .Handler(phVoltage)
        .Default(11500, c_StepZoneAndBattery);
    d.Module(key("ERR:CFG.P1H"), ftInteger)
        .Range(10000, 30000)
        .Handler(phVoltage)
        .Default(12200, c_StepZoneAndBattery);
    d.Module(key("DEV:UCFG.MAC"), ftString, 50);
    d.Module(key("DEV:UCFG.LOCK"), ftString, 5)
        .List({ { QStringLiteral("0"), &Texts::FactoryResetEnabled },
            { QStringLiteral("1"), &Texts::FactoryResetLocked } })
        .Handler(phFactoryResetLock)
        .Access(c_SuperAdmin)
        .Choice(plFactoryResetLockStates);
    d.Module(key("MDM1:CFG.NWS"), ftInteger);
    d.Module(key("MDM1:CFG.NWCE"), ftInteger);
    // The module forms allow 0, while their display forms declared below start at 1.
    d.Module(key("GSM:CONF.SLM"), ftInteger).Range(0, 999).Handler(phSmsLimit);
    d.Module(key("GSM:CONF.SLMF"), ftInteger).Range(0, 60).Handler(phSmsLimit);
    d.Module(key("SEI:CFG.EN"), ftInteger)
        .Range(0, 1)
        .Handler(phExpansionBoard)
        .Access(c_Admin)
        .Choice(plEnable);
    // Each SIM slot k gives the keys "GPRS:APN<k>.APN", ".UN", ".PW" and ".PIN"; the PIN's display
    // form is declared with the derived fields.
    for (int k = 1; k <= c_SimCount; ++k) {
        const QString group = QStringLiteral("GPRS:APN%1.").arg(k);
        d.Module(group + QStringLiteral("APN"), ftString, 50)
            .Mask(c_HostMask)
            .Access(c_Admin)
            .Tip(Texts::TipHostName);
        d.Module(group + QStringLiteral("UN"), ftString, 25).Access(c_Admin).Tip(Texts::TipText);
        d.Module(group + QStringLiteral("PW"), ftString, 25).Access(c_Admin).Tip(Texts::TipText);
        d.Module(group + QStringLiteral("PIN"), ftString, 32).Mask("[0-9A-F]*").Handler(phPin);
    }
    // Six relay mode fields, A1 to A6, with neither rule nor default; ApplyPropertyDefaults sets
    // them to 0.
    for (int a = 1; a <= 6; ++a)
        d.Module(QStringLiteral("REL:MODE.A%1").arg(a), ftInteger);
    d.Module(key("SYS:ACC.MPH"), ftString, 50).Mask(c_PhoneMask).Access(c_Admin).Tip(Texts::TipPhone);

    // The display forms of all receivers come after every module field, receiver by receiver.
    for (int n = 1; n <= c_ReceiverCount; ++n)
        DeclareReceiverDisplays(d, n);
    for (const char* name : { "IPC:CFG.DID.HEX", "IPC:CFG.SID.HEX" })
        d.Derived(key(name), ftString, 50).Mask(c_Hex3Mask).Handler(phHexValue).Tip(Texts::TipHex3);
    for (const char* name : { "ERR:CFG.P1L.DISPLAY", "ERR:CFG.P1H.DISPLAY" })
        d.Derived(key(name), ftFloat)
            .Range(10, 30, rkVolts)
            .Handler(phVoltage)
            .Access(c_Admin)
            .Tip(Texts::TipVolts);
    d.Derived(key("GSM:CONF.SLM.DISPLAY"), ftInteger)
        .Range(1, 999)
        .Handler(phSmsLimit)
        .Tip(Texts::TipSmsLimit);
    d.Derived(key("GSM:CONF.SLMF.DISPLAY"), ftInteger)
        .Range(1, 60)
        .Handler(phSmsLimit)
        .Access(c_Admin)
        .Tip(Texts::TipSmsForwardLimit);
    // The PIN display is 5 wide and checked by rkPin, while the module's PIN field takes up to 32
    // hexadecimal digits.
    for (int k = 1; k <= c_SimCount; ++k)
        d.Derived(QStringLiteral("GPRS:APN%1.PIN.DISPLAY").arg(k), ftString, 5)
            .Rule(rkPin)
            .Handler(phPin)
            .Access(c_Admin)
            .Tip(Texts::TipPin);
    // Two derived values with no handler, rule, default or editor settings.
    d.Derived(key("SYS:ID.SIM1"), ftString, 50);
    d.Derived(key("SVER:INFO.VMIN31"), ftInteger);
    return list;
}

} // namespace

// Built on the first call and kept for the run. C++ runs this static initialisation once even with
// concurrent callers, so the returned reference and pointers into it stay valid.
const std::vector<TPropertyDeclaration>& PropertyDeclarations()
{
    static const std::vector<TPropertyDeclaration> declarations = Declare();
    return declarations;
}

const TPropertyDeclaration* FindPropertyDeclaration(const QString& _key)
{
    // The index holds pointers into the static declarations, which never change. If a key were
    // declared twice, insert would keep the later entry.
    static const QHash<QString, const TPropertyDeclaration*> index = [] {
        QHash<QString, const TPropertyDeclaration*> map;
        for (const TPropertyDeclaration& declaration : PropertyDeclarations())
            map.insert(declaration.Key, &declaration);
        return map;
    }();
    // value with a nullptr fallback gives nullptr for an unknown or misspelt key and inserts
    // nothing.
    return index.value(_key, nullptr);
}
