#include "protocol/jobhandle.h"

#include "common/detachedcopy.h"
#include "core/guicall.h"
#include "protocol/dataslot.h"

#include <QMetaObject>
#include <QThread>

TJobHandle::TJobHandle(TJobType _type, uint64_t _serial)
    : m_Type(_type)
    , m_Serial(_serial)
{ }

TJobHandle::TPtr TJobHandle::Make(TJobType _type, uint64_t _serial)
{
    // The worker gives its last reference back through the outcome call, so
    // the handle goes on its own thread; deleteLater, since that may be inside
    // one of its own signals.
    return TPtr(new TJobHandle(_type, _serial), [](TJobHandle* _handle) {
        if (_handle->thread() == QThread::currentThread()) {
            _handle->deleteLater();
            return;
        }
        std::lock_guard lock(TGuiCall::PostLock());
        _handle->deleteLater();
    });
}

void TJobHandle::Cancel()
{
    if (m_CancelRequested.exchange(true))
        return;
    if (TDataSlot* slot = m_Worker.load())
        slot->CancelJob(m_Serial);
}

void TJobHandle::PostProgress(const TPtr& _handle, int _position, int _max, const QString& _text)
{
    if (!_handle)
        return;
    // The call holds no reference: a handle its owners have let go is simply
    // not told any more (Qt drops calls to a deleted receiver), and the call
    // is never the one to release it (that would post a deferred delete from
    // inside Qt's own bookkeeping).
    TJobHandle* const handle = _handle.get();
    std::lock_guard lock(TGuiCall::PostLock());
    QMetaObject::invokeMethod(
        handle,
        [handle, _position, _max, text = DetachedCopy(_text)] {
            // Ordered after the post for the sanitizer (see PostLock).
            {
                std::lock_guard order(TGuiCall::PostLock());
            }
            if (!handle->IsEnded())
                Q_EMIT handle->progress(_position, _max, text);
        },
        Qt::QueuedConnection);
}

void TJobHandle::PostOutcome(
    TPtr _handle, TJobOutcome _outcome, const QString& _resultText, const QString& _errorText)
{
    if (!_handle)
        return;
    TJobHandle* const handle = _handle.get();
    std::lock_guard lock(TGuiCall::PostLock());
    // The worker's reference travels with the call and is let go on the
    // handle's thread, inside the call (never in the call's destructor, which
    // Qt may run under its own lock).
    handle->m_WorkerReference = std::move(_handle);
    QMetaObject::invokeMethod(
        handle,
        [handle, _outcome, result = DetachedCopy(_resultText), error = DetachedCopy(_errorText)] {
            TPtr keep;
            {
                std::lock_guard order(TGuiCall::PostLock());
                keep = std::move(handle->m_WorkerReference);
            }
            if (handle->IsEnded())
                return;
            handle->m_Worker.store(nullptr);
            handle->m_Outcome = _outcome;
            handle->m_ResultText = result;
            handle->m_ErrorText = error;
            switch (_outcome) {
            case joSucceeded:
                Q_EMIT handle->finished();
                break;
            case joCancelled:
                Q_EMIT handle->cancelled();
                break;
            default:
                Q_EMIT handle->failed(error);
                break;
            }
            Q_EMIT handle->ended(_outcome);
        },
        Qt::QueuedConnection);
}
