#pragma once

#include "protocol/dataslot.h"
#include "support/qtprinters.h"
#include "support/scriptedconnector.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// A data worker bound to a scripted module, with the GUI thread (the test's
// own) spun while jobs run.
class DataSlotFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Connector = TConnector::Make<TScriptedConnector>();
        m_Context.SetConnector(m_Connector);
        m_Slot = std::make_unique<TDataSlot>(&m_Context);
        m_Slot->Start();
    }
    void TearDown() override
    {
        m_Slot->Stop();
        m_Slot.reset();
        m_Context.SetConnector(nullptr);
        m_Connector.reset();
    }

    // Queues a job whose callbacks record what happened.
    void Submit(TJob _job)
    {
        m_Done = false;
        m_Succeeded = false;
        m_Result.clear();
        _job.CallbackProcedure = [this] {
            m_Result = m_Slot->ResultText();
            m_Succeeded = true;
            m_Done = true;
        };
        _job.CallbackProcedureCaseOfFailure = [this] { m_Done = true; };
        ASSERT_TRUE(m_Slot->CreateJob(_job));
    }
    bool WaitDone(int _ms = 10000)
    {
        if (!QTest::qWaitFor([this] { return m_Done || !m_Slot->HasJob(); }, _ms) || !WaitIdle(_ms))
            return false;
        // The worker clears the job before its callback reaches this thread:
        // a callback on its way still lands (a cancelled job has none).
        static_cast<void>(QTest::qWaitFor([this] { return m_Done; }, 500));
        return true;
    }
    bool WaitIdle(int _ms = 10000)
    {
        return QTest::qWaitFor([this] { return !m_Slot->HasJob(); }, _ms);
    }

    TFakeConnectionContext m_Context;
    std::shared_ptr<TScriptedConnector> m_Connector;
    std::unique_ptr<TDataSlot> m_Slot;
    bool m_Done = false;
    bool m_Succeeded = false;
    QString m_Result;
};
