/*
 * Provides five in-memory choice tables, each a key and a localized caption. The constructor gives
 * each table its key field (ID as text or VALUE as integer) and then CAPTION, and calls Localize.
 * Localize rebuilds every table from fixed key and caption pairs through Fill. Calling it again
 * after a change of language replaces the rows with captions in the new language.
 */
#include "model/inputs/inputlookups.h"

#include "common/localizedtexts.h"

#include <initializer_list>
#include <utility>

namespace {

using TRows = std::initializer_list<std::pair<QVariant, const TLocalizedText*>>;

// Fill writes the key to the table's first field and the caption to its second, so it relies on
// the constructor adding the key field before CAPTION. Closing and reopening empties the table.
// Controls are disabled so attached views do not redraw for each row, and the cursor is left on
// the first row.
void Fill(TMemTable& _table, TRows _rows)
{
    _table.DisableControls();
    _table.Close();
    _table.Open();
    for (const auto& [key, caption] : _rows) {
        _table.Append();
        _table.Field(0)->SetValue(key);
        _table.Field(1)->SetAsString(Tr(*caption));
        _table.Post();
    }
    _table.First();
    _table.EnableControls();
}

} // namespace

TInputLookups::TInputLookups()
    : m_InputPolarities(QStringLiteral("mdInputPolarities"))
    , m_InputPositions(QStringLiteral("mdInputPositions"))
    , m_Relays(QStringLiteral("mdRelays"))
    , m_RpTypes(QStringLiteral("mdRpTypes"))
    , m_EvexTodoTypes(QStringLiteral("mdEvexTodoTypes"))
{
    const QString id = QStringLiteral("ID");
    const QString value = QStringLiteral("VALUE");
    const QString caption = QStringLiteral("CAPTION");
    // Key fields are added before the caption loop so the key sits at field index 0.
    m_InputPolarities.AddField(id, ftString, 5);
    m_RpTypes.AddField(id, ftString, 10);
    for (TMemTable* table : { &m_InputPositions, &m_Relays, &m_EvexTodoTypes })
        table->AddField(value, ftInteger);
    for (TMemTable* table :
        { &m_InputPolarities, &m_InputPositions, &m_Relays, &m_RpTypes, &m_EvexTodoTypes })
        table->AddField(caption, ftString, 50);
    Localize();
}

void TInputLookups::Localize()
{
    Fill(m_InputPolarities,
        { { QStringLiteral("NO"), &Texts::NormallyOpen }, { QStringLiteral("NC"), &Texts::NormallyClose } });
    Fill(m_InputPositions,
        { { 0, &Texts::OwnInput }, { 1, &Texts::Ext24Input }, { 2, &Texts::OwnInputEvent },
            { 3, &Texts::Ext24InputEvent } });
    Fill(m_Relays,
        { { 1, &Texts::Relay1 }, { 2, &Texts::Relay2 }, { 3, &Texts::Relay3 }, { 4, &Texts::Relay4 },
            { 5, &Texts::Relay5 }, { 6, &Texts::Relay6 } });
    Fill(m_RpTypes,
        { { QStringLiteral("mono"), &Texts::Monostable }, { QStringLiteral("on"), &Texts::BistableOn },
            { QStringLiteral("off"), &Texts::BistableOff }, { QStringLiteral("switch"), &Texts::Switch },
            { QStringLiteral("pulse"), &Texts::PulseSeq } });
    Fill(m_EvexTodoTypes, { { 1, &Texts::RelayControl }, { 2, &Texts::Transmission } });
}
