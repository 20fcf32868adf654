#include "model/events/dminputeventbase.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/events/inputeventtable.h"
#include "model/events/validationarray.h"

namespace {
// The first input of the extension board.
constexpr int c_FirstExtensionInput = 7;
} // namespace

TdmInputEventBase::TdmInputEventBase(
    const TNames& _names, TMemTable& _inputs, const TLocalizedText& _alarm, const QString& _contactIdCode)
    : TdmBase(_names.Module, _names.Operation,
        std::make_unique<TInputEventTable>(_names.EventTable, _names.EventMemTable,
            QStringLiteral("Refresh%1 (%2)").arg(_names.Operation, _names.Module)),
        _names.EvexTable, _names.EvexMemTable, _names.EventTypesMemTable, QStringLiteral("INID"))
    , m_Inputs(_inputs)
    , m_Alarm(_alarm)
    , m_ContactIdCode(_contactIdCode)
{
    SetDefaultFill([this] { FillEvents(false); });
}

QString TdmInputEventBase::InputName(int _index) const
{
    const int index = m_Inputs.FieldIndex(QStringLiteral("INDEX"));
    const int name = m_Inputs.FieldIndex(QStringLiteral("NAME"));
    for (int row = 0; row < m_Inputs.RecordCount(); ++row)
        if (m_Inputs.RowValue(row, index).toInt() == _index)
            return m_Inputs.RowValue(row, name).toString();
    return QStringLiteral("?");
}

QString TdmInputEventBase::Reference(int _row) const
{
    return InputName(Events().RowValue(_row, Events().FieldIndex(QStringLiteral("INID"))).toInt());
}

void TdmInputEventBase::FillEvents(bool _extensionOnly)
{
    TMemTable& events = Events();
    TMemTable& evex = Evex();
    if (!events.CheckBrowseMode() || !evex.CheckBrowseMode() || !m_Inputs.Active())
        return;
    events.DisableControls();
    evex.DisableControls();
    const int indexField = m_Inputs.FieldIndex(QStringLiteral("INDEX"));
    const int nameField = m_Inputs.FieldIndex(QStringLiteral("NAME"));
    const QString command = QStringLiteral("rep,DEFAULT,") + m_ContactIdCode;
    for (int row = 0; row < m_Inputs.RecordCount(); ++row) {
        const int index = m_Inputs.RowValue(row, indexField).toInt();
        if (_extensionOnly && index < c_FirstExtensionInput)
            continue;
        const QString name = m_Inputs.RowValue(row, nameField).toString();
        const struct
        {
            const TLocalizedText& Text;
            const char* Type;
        } pairs[] = { { m_Alarm, "1" }, { Texts::Recovery, "3" } };
        for (const auto& pair : pairs)
            AppendDefaultEvent(
                [&](TMemTable& _events) {
                    _events.SetFieldValue(QStringLiteral("NAME"), name + u' ' + Tr(pair.Text));
                    _events.SetFieldValue(QStringLiteral("INID"), index);
                    _events.SetFieldValue(QStringLiteral("CTYPE"), QString::fromLatin1(pair.Type));
                },
                command);
    }
    evex.EnableControls();
    events.EnableControls();
}

void TdmInputEventBase::FillValidationArray(TValidationArray& _array)
{
    _array.FillFromInputs(m_Inputs, Events());
}
