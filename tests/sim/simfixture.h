#pragma once

#include "sim/moduleinterpreter.h"

#include <gtest/gtest.h>

#include <QString>

// An interpreter on the shipped default scenario, with a fixed clock.
class TSimFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TModuleState state;
        QString error;
        ASSERT_TRUE(state.LoadFile(ScenarioPath(), &error)) << error.toStdString();
        m_Interpreter = TModuleInterpreter(state);
        m_Interpreter.SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 0, 0)); });
        m_Interpreter.SetRestartHandler([this](int _delayMs) { m_RestartDelays.append(_delayMs); });
    }

    static QString ScenarioPath()
    {
        return QStringLiteral(VERIDAN_SOURCE_DIR) + QStringLiteral("/data/sim/default-scenario.json");
    }

    // The request without its CR LF; the reply as text.
    QString Ask(const QString& _request)
    {
        return QString::fromUtf8(m_Interpreter.Handle(_request + "\r\n"));
    }
    // The reply text of a successful request, without the success marker.
    QString AskOk(const QString& _request)
    {
        const QString reply = Ask(_request);
        EXPECT_TRUE(reply.endsWith(QStringLiteral("\r\nOK\r\n")))
            << _request.toStdString() << " -> " << reply.toStdString();
        return reply.chopped(6);
    }

    TModuleInterpreter m_Interpreter;
    QList<int> m_RestartDelays;
};

inline const QString c_SimError = QStringLiteral("\r\nERROR\r\n");
