#include "model/properties/propertycatalogue.h"

#include <QHash>

namespace {

struct TReceiverField
{
    const char* Name;
    TMemFieldType Type;
    int Width;
};

// Per receiver, in this order, receiver by receiver.
constexpr TReceiverField c_ReceiverFields[] = {
    { "IP", ftString, 35 },
    { "PORT", ftInteger, 0 },
    { "PROTO", ftString, 10 },
    { "LFQ", ftInteger, 0 },
    { "NAME", ftString, 35 },
    { "NP", ftString, 5 },
    { "FORCE", ftInteger, 0 },
    { "CRK", ftString, 32 },
    { "TT", ftString, 5 },
    { "IF", ftInteger, 0 },
    { "CS", ftInteger, 0 },
    { "UC", ftString, 6 },
    { "SID", ftInteger, 0 },
    { "DID", ftInteger, 0 },
};

// Wide enough for every 32-bit value: a module may hold identifiers above FFF although the editor
// takes three digits.
constexpr int c_HexWidth = 8;

std::vector<TPropertyDef> BuildCatalogue()
{
    std::vector<TPropertyDef> fields;
    const auto add = [&fields](const QString& _key, TMemFieldType _type, int _width, int _mark) {
        fields.push_back({ _key, _type, _width, _mark });
    };
    const auto module = [&add](const QString& _key, TMemFieldType _type, int _width = 0) {
        add(_key, _type, _width, c_MarkModule);
    };
    const auto derived = [&add](const QString& _key, TMemFieldType _type, int _width = 0) {
        add(_key, _type, _width, c_MarkDerived);
    };

    for (int n = 1; n <= c_ReceiverCount; ++n)
        for (const TReceiverField& field : c_ReceiverFields)
            module(ReceiverKey(n, QLatin1String(field.Name)), field.Type, field.Width);
    module(QStringLiteral("IPC:CFG.DID"), ftInteger);
    module(QStringLiteral("IPC:CFG.SID"), ftInteger);
    module(QStringLiteral("IPC:CFG.UC"), ftString, 50);
    module(QStringLiteral("IPC:CFG.SIAID"), ftString, 50);
    module(QStringLiteral("CALL:FWNR1.PN"), ftString, 31);
    module(QStringLiteral("SYS:CONF.SMODE"), ftString, 5);
    module(QStringLiteral("REM:IPR1.IP"), ftString, 50);
    module(QStringLiteral("REM:IPR1.PORT"), ftString, 5);
    module(QStringLiteral("REM:IPR1.IF"), ftInteger);
    module(QStringLiteral("TSTR:CFG.TP"), ftInteger);
    module(QStringLiteral("TSTR:CFG.TS"), ftString, 5);
    module(QStringLiteral("NTP:CFG.H1"), ftString, 50);
    module(QStringLiteral("NTP:CFG.H2"), ftString, 50);
    module(QStringLiteral("SYS:DATE.TZI"), ftInteger);
    module(QStringLiteral("SYS:DATE.TZ"), ftInteger);
    module(QStringLiteral("SYS:DATE.DLEN"), ftInteger);
    module(QStringLiteral("SYS:DATE.DLSUM"), ftString, 50);
    module(QStringLiteral("SYS:DATE.DLWIN"), ftString, 50);
    module(QStringLiteral("ERR:CFG.P1L"), ftInteger);
    module(QStringLiteral("ERR:CFG.P1H"), ftInteger);
    module(QStringLiteral("DEV:UCFG.MAC"), ftString, 50);
    module(QStringLiteral("DEV:UCFG.LOCK"), ftString, 5);
    module(QStringLiteral("MDM1:CFG.NWS"), ftInteger);
    module(QStringLiteral("MDM1:CFG.NWCE"), ftInteger);
    module(QStringLiteral("GSM:CONF.SLM"), ftInteger);
    module(QStringLiteral("GSM:CONF.SLMF"), ftInteger);
    module(QStringLiteral("SEI:CFG.EN"), ftInteger);
    for (int k = 1; k <= c_SimCount; ++k) {
        const QString group = QStringLiteral("GPRS:APN%1.").arg(k);
        module(group + QStringLiteral("APN"), ftString, 50);
        module(group + QStringLiteral("UN"), ftString, 25);
        module(group + QStringLiteral("PW"), ftString, 25);
        module(group + QStringLiteral("PIN"), ftString, 32);
    }
    for (int a = 1; a <= 6; ++a)
        module(QStringLiteral("REL:MODE.A%1").arg(a), ftInteger);
    module(QStringLiteral("SYS:ACC.MPH"), ftString, 50);

    for (int n = 1; n <= c_ReceiverCount; ++n) {
        derived(ReceiverKey(n, QStringLiteral("LFQ.DISPLAY")), ftFloat);
        derived(ReceiverKey(n, QStringLiteral("LFQ.ME")), ftInteger);
        derived(ReceiverKey(n, QStringLiteral("LFQ.RATE")), ftInteger);
        derived(ReceiverKey(n, QStringLiteral("UC.DISPLAY1")), ftString, 2);
        derived(ReceiverKey(n, QStringLiteral("UC.DISPLAY2")), ftString, 4);
        derived(ReceiverKey(n, QStringLiteral("SID.HEX")), ftString, c_HexWidth);
        derived(ReceiverKey(n, QStringLiteral("DID.HEX")), ftString, c_HexWidth);
    }
    derived(QStringLiteral("IPC:CFG.DID.HEX"), ftString, 50);
    derived(QStringLiteral("IPC:CFG.SID.HEX"), ftString, 50);
    derived(QStringLiteral("ERR:CFG.P1L.DISPLAY"), ftFloat);
    derived(QStringLiteral("ERR:CFG.P1H.DISPLAY"), ftFloat);
    derived(QStringLiteral("GSM:CONF.SLM.DISPLAY"), ftInteger);
    derived(QStringLiteral("GSM:CONF.SLMF.DISPLAY"), ftInteger);
    for (int k = 1; k <= c_SimCount; ++k)
        derived(QStringLiteral("GPRS:APN%1.PIN.DISPLAY").arg(k), ftString, 5);
    derived(QStringLiteral("SYS:ID.SIM1"), ftString, 50);
    derived(QStringLiteral("SVER:INFO.VMIN31"), ftInteger);
    return fields;
}

std::vector<std::pair<QString, QVariant>> BuildDefaults()
{
    std::vector<std::pair<QString, QVariant>> values;
    const auto set
        = [&values](const QString& _key, const QVariant& _value) { values.emplace_back(_key, _value); };
    for (int n = 1; n <= c_ReceiverCount; ++n) {
        set(ReceiverKey(n, QStringLiteral("PORT")), 3333);
        set(ReceiverKey(n, QStringLiteral("PROTO")), QStringLiteral("QOR"));
        set(ReceiverKey(n, QStringLiteral("LFQ")), 60000);
        set(ReceiverKey(n, QStringLiteral("LFQ.ME")), 3);
        set(ReceiverKey(n, QStringLiteral("LFQ.RATE")), 60000);
        set(ReceiverKey(n, QStringLiteral("LFQ.DISPLAY")), 1.0);
        set(ReceiverKey(n, QStringLiteral("NP")), QStringLiteral("TCP"));
        set(ReceiverKey(n, QStringLiteral("FORCE")), 1);
    }
    set(QStringLiteral("SYS:CONF.SMODE"), QStringLiteral("GSM"));
    set(QStringLiteral("TSTR:CFG.TP"), 1);
    set(QStringLiteral("TSTR:CFG.TS"), QStringLiteral("00:00"));
    for (int n = 1; n <= c_ReceiverCount; ++n)
        set(ReceiverKey(n, QStringLiteral("TT")), QStringLiteral("U"));
    set(QStringLiteral("SYS:DATE.TZI"), 20);
    set(QStringLiteral("ERR:CFG.P1L"), 11500);
    set(QStringLiteral("ERR:CFG.P1H"), 12200);
    set(ReceiverKey(3, QStringLiteral("IF")), 1);
    set(ReceiverKey(4, QStringLiteral("IF")), 1);
    for (int n = 1; n <= c_ReceiverCount; ++n)
        set(ReceiverKey(n, QStringLiteral("UC")), QStringLiteral("0000"));
    for (int n = 1; n <= c_ReceiverCount; ++n)
        set(ReceiverKey(n, QStringLiteral("SID")), 0);
    for (int n = 1; n <= c_ReceiverCount; ++n)
        set(ReceiverKey(n, QStringLiteral("DID")), 0);
    set(QStringLiteral("REM:IPR1.IP"), QString::fromLatin1(c_DefaultRemoteServer));
    set(QStringLiteral("REM:IPR1.PORT"), QStringLiteral("2020"));
    return values;
}

} // namespace

QString ReceiverKey(int _receiver, const QString& _name)
{
    return QStringLiteral("IPC%1:CFG.%2").arg(_receiver).arg(_name);
}

int ReceiverOfKey(const QString& _key)
{
    if (_key.size() < 5 || !_key.startsWith(QLatin1String("IPC")) || _key.at(4) != u':')
        return 0;
    const int receiver = _key.at(3).digitValue();
    return receiver >= 1 && receiver <= c_ReceiverCount ? receiver : 0;
}

const std::vector<TPropertyDef>& PropertyCatalogue()
{
    static const std::vector<TPropertyDef> catalogue = BuildCatalogue();
    return catalogue;
}

const TPropertyDef* FindPropertyDef(const QString& _key)
{
    static const QHash<QString, const TPropertyDef*> index = [] {
        QHash<QString, const TPropertyDef*> map;
        for (const TPropertyDef& def : PropertyCatalogue())
            map.insert(def.Key, &def);
        return map;
    }();
    return index.value(_key, nullptr);
}

const std::vector<std::pair<QString, QVariant>>& PropertyDefaults()
{
    static const std::vector<std::pair<QString, QVariant>> defaults = BuildDefaults();
    return defaults;
}
