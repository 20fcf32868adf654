// The connection manager's answers to a link that cannot work: a connect that
// gives up at once, a reconnection that says why it does not come back, and
// the text that tells the user.
#include "common/detachedcopy.h"
#include "common/localizedtexts.h"
#include "core/connector.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"

QString TConnectionManager::LastError() const
{
    std::lock_guard lock(m_CriticalSection);
    return DetachedCopy(m_LastError);
}

void TConnectionManager::SetLastError(const QString& _text)
{
    std::lock_guard lock(m_CriticalSection);
    m_LastError = DetachedCopy(_text);
}

void TConnectionManager::LinkUnusable(const std::shared_ptr<TConnector>& _connector, const QString& _reason)
{
    if (State() == csConnecting) {
        ConnectFailed(_connector, Tr(Texts::ReConnectFailed).replace(QStringLiteral("%s"), _reason));
        return;
    }
    // A link lost while in use is retried for as long as the user wants it
    // (a module restarting is out of reach for a while); the user learns why
    // it does not come back, once for each reason.
    if (_reason == m_ReportedLinkError)
        return;
    m_ReportedLinkError = _reason;
    const QString text = Tr(Texts::ReLinkLost).replace(QStringLiteral("%s"), _reason);
    Log(ltInfo, QStringLiteral("Execute (ConnectionManager)"), text);
    SetLastError(text);
    LogRemoterEvent(text);
}

void TConnectionManager::ConnectFailed(const std::shared_ptr<TConnector>& _connector, const QString& _text)
{
    Log(ltInfo, QStringLiteral("Execute (ConnectionManager)"), QStringLiteral("Connecting failed: ") + _text);
    // Closed, so that the next connect opens the link afresh.
    if (_connector)
        _connector->Close();
    SetLastError(_text);
    LogRemoterEvent(_text);
    if (Transition(csDisconnected))
        m_Notifier->PostConnectFailed(_text);
}
