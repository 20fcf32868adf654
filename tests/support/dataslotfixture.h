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
        m_Handle = m_Slot->Submit(_job);
    }
    // The job is cleared before its callback runs, so "done" is the callback.
    bool WaitDone(int _ms = 10000)
    {
        return QTest::qWaitFor([this] { return m_Done; }, _ms) && WaitIdle(_ms);
    }
    bool WaitIdle(int _ms = 10000)
    {
        return QTest::qWaitFor([this] { return !m_Slot->HasJob(); }, _ms);
    }

    TFakeConnectionContext m_Context;
    std::shared_ptr<TScriptedConnector> m_Connector;
    std::unique_ptr<TDataSlot> m_Slot;
    TJobHandle::TPtr m_Handle;
    bool m_Done = false;
    bool m_Succeeded = false;
    QString m_Result;
};
