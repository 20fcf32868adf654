#pragma once

#include "common/memfield.h"
#include "model/tables/mirroredtable.h"

#include <QString>

#include <functional>
#include <optional>

class TMemTable;

// What the event tables take over from an input.
struct TInputParameters
{
    QString Name;
    QString Zone;
    QString Partition;
};

// The change handlers of the quantities (a value K in milliseconds shown as K.DISPLAY in the unit
// K.ME, K.RATE milliseconds per unit). The owner hands over the handlers of the properties record,
// which every table with quantities shares.
struct TQuantityHandlers
{
    TMemField::TChangeHandler Quantity; // on K and K.DISPLAY
    TMemField::TChangeHandler Measurement; // on K.ME
};

// The bound a sensitivity out of range is set to: display and unit (ID of mdMeasurements).
struct TSensitivityBound
{
    int Display = 0;
    int Unit = 0;
};

// The inputs of the module (module table INCF, mdInputs): six of its own (IN1..IN6) and, with the
// expansion board, 24 more (XIN1..XIN24 as shown, IN7..IN30 as the module names them). Kept
// sorted by INDEX, the number in ID. The module keeps a row per input, so rows are never deleted:
// the tool edits names, partitions, zones, polarity and the two sensitivities (ISEN, OSEN in
// milliseconds, each with its display form and unit) and sends the other flags back as read.
//
// Lives in the GUI thread.
class TInputs : public TMirroredTable
{
public:
    static constexpr int OwnInputCount = 6;
    static constexpr int AllInputCount = 30;
    // Range of a sensitivity in milliseconds.
    static constexpr int MinSensitivity = 100;
    static constexpr int MaxSensitivity = 600000;

    // Whether the expansion board is on (SEI:CFG.EN = 1): a read completes the table to 30 rows,
    // else to 6. Without it the board counts as off.
    std::function<bool()> ExpansionEnabled;

    TInputs();
    ~TInputs() override;

    // Attached to ISEN, OSEN, their .DISPLAY and .ME fields (at once and by InitInputs). They stay
    // quiet while m_InitPhase is set. Without them the display form follows the unit chosen by a
    // read only. The table is open and empty from the start.
    void SetQuantityHandlers(TQuantityHandlers _handlers);

    // Attaches the handlers and empties the table.
    void InitInputs();
    // Appends the inputs 1.._count the table lacks (IN<n>, XID, NAME = XID, PART "01", ZONE n in
    // three digits, STATUS ssNew), then moves to the first row. Never removes a row.
    void FillInputs(int _count);

    // The edits of the input dialog.
    bool ModifyInput();
    bool PostInput(int _recordStatus);
    void CancelInput();

    // Name, zone and partition of input _id ("IN" + _id); "?", "000", "00" when there is none.
    TInputParameters GetInputParameters(int _id);

    // The input number in an ID: its digits after the first two characters; 0 when the ID is not of
    // that form.
    static int InputIndex(const QString& _id);
    // A sensitivity of _display units at _rate milliseconds each: nothing when it lies within
    // MinSensitivity..MaxSensitivity, else the nearest bound (100 ms, or 10 minutes).
    static std::optional<TSensitivityBound> SensitivityBound(qint64 _display, int _rate);
    // The range rule of the dialog on the row being edited, for _quantity "ISEN" or "OSEN": a value
    // out of range is set to its bound and the information TimePeriodValidationError1 returned.
    std::optional<QString> ApplySensitivityRange(const QString& _quantity);

    bool InitPhase() const { return m_InitPhase; }

protected:
    std::optional<QString> StoreRow(const QStringList& _values) override;
    void AfterStore() override;

private:
    void AttachQuantityHandlers();
    void NewRecord(TMemTable& _table);
    void XidChange(TMemField& _sender);
    // The unit a read value is shown in: the largest that shows it whole.
    void ChooseUnit(const QString& _quantity);

    TQuantityHandlers m_QuantityHandlers;
    bool m_InitPhase = false;
};
