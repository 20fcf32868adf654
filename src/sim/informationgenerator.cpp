/*
 * Turns the interpreter's current settings into unasked frames. NextFrames reads REM:STATE and
 * SLOG:ENABLED from the shared TModuleState, then picks a status change or a debug line for each
 * frame by the running sequence counter. StatusFrame writes the toggled value back into that
 * state, so a later status query answers with what the frame reported. The counter is never reset,
 * so the pattern carries on from one call to the next.
 */
#include "sim/informationgenerator.h"

#include "sim/moduleinterpreter.h"

#include <QStringList>

namespace {
// Every this many frames the state changes once.
constexpr uint64_t c_ChangeEvery = 8;
constexpr char c_FrameEnd = '\x03';

const char* const c_DebugLines[]
    = { "Supervision sent to receiver 1", "GPRS attach ok", "Input scan done", "Cloud keep-alive" };
const char* const c_AtLines[] = { "AT+CSQ", "+CSQ: 21,0", "AT+CREG?", "+CREG: 0,1" };
} // namespace

TInformationGenerator::TInformationGenerator(TModuleInterpreter& _interpreter)
    : m_Interpreter(_interpreter)
{ }

QByteArray TInformationGenerator::StatusFrame()
{
    TModuleState& state = m_Interpreter.State();
    // Alternately input 2 and relay 1 change.
    const bool input = (m_Sequence / c_ChangeEvery) % 2 == 0;
    const QString key = input ? QStringLiteral("IN2") : QStringLiteral("RE1");
    // Any value but "1", an empty one included, becomes "1".
    const QString value = state.StatusValue(key) == u"1" ? QStringLiteral("0") : QStringLiteral("1");
    state.SetStatusValue(key, value);
    return QStringLiteral("STATE:{%1=%2}").arg(key, value).toUtf8() + c_FrameEnd;
}

QByteArray TInformationGenerator::DebugFrame(const QString& _tag)
{
    const bool modem = _tag.startsWith(u"GSM");
    const auto& lines = modem ? c_AtLines : c_DebugLines;
    const QString text = QString::fromLatin1(lines[m_Sequence % 4]);
    return QStringLiteral("%1:(%2)%3").arg(_tag).arg(m_Sequence % 1000).arg(text).toUtf8() + c_FrameEnd;
}

QList<QByteArray> TInformationGenerator::NextFrames(int _count)
{
    QList<QByteArray> frames;
    const TModuleState& state = m_Interpreter.State();
    const bool status = state.Values().value(QStringLiteral("REM:STATE")) == u"1";
    QStringList debug;
    // Only these four tag names are kept; other entries in the list are ignored.
    for (const QString& tag :
        state.Values().value(QStringLiteral("SLOG:ENABLED")).split(u',', Qt::SkipEmptyParts))
        if (tag == u"DEBUG" || tag == u"MSG" || tag == u"GSMA" || tag == u"GSMB")
            debug.append(tag);
    if (!status && debug.isEmpty())
        return frames;
    for (int i = 0; i < _count; ++i, ++m_Sequence) {
        // One status change in c_ChangeEvery frames; the rest are debug lines when asked for.
        const bool statusTurn = status && (debug.isEmpty() || m_Sequence % c_ChangeEvery == 0);
        if (statusTurn)
            frames.append(StatusFrame());
        else if (!debug.isEmpty())
            frames.append(DebugFrame(debug.at(qsizetype(m_Sequence % uint64_t(debug.size())))));
    }
    return frames;
}
