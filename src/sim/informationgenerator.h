#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class TModuleInterpreter;

// What the module sends unasked while a tool is connected: status frames when
// the tool switched them on ("REM:STATE=1") and lines of the debug channels it
// asked for ("SLOG:ENABLED="). The module's state moves on as time passes:
// input 2 toggles and relay 1 switches every few frames, and each change is
// both reported as a frame and what the next status query answers.
class TInformationGenerator
{
public:
    explicit TInformationGenerator(TModuleInterpreter& _interpreter);

    // The next frames (each ended by 0x03), at most _count; fewer (or none)
    // when the tool switched the channels off.
    QList<QByteArray> NextFrames(int _count);

private:
    QByteArray StatusFrame();
    QByteArray DebugFrame(const QString& _tag);

    TModuleInterpreter& m_Interpreter;
    uint64_t m_Sequence = 0;
};
