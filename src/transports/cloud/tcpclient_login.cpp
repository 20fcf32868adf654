// The cloud client's login, the messages it receives once logged in, and the
// keep-alive.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "transports/cloud/tcpclient.h"

// Begins the login on a connected socket. The ping time starts here, though pings are sent only
// once authenticated and only with full authentication.
void TTCPClient::StartLogin(TSteadyClock::time_point _now)
{
    Log(ltDebug, QStringLiteral("Authenticate (TCPClient)"), QStringLiteral("Authenticate.."));
    m_Stage = stLoggingIn;
    m_LoginStep = lsIdentify;
    m_PingAt = _now + m_Options.PingIdle;
    SendLoginStep();
}

// Builds the request for the current step and keeps it in m_LoginRequest. Refused and the reply
// timeout read the step name from it. Each step gets its own reply deadline.
void TTCPClient::SendLoginStep()
{
    switch (m_LoginStep) {
    case lsIdentify:
        m_LoginRequest = CloudLogin::IdentifyRequest(m_SID, m_ApplicationVersion);
        break;
    case lsDevice:
        m_LoginRequest = CloudLogin::DeviceRequest(m_Link.DeviceId);
        break;
    case lsAnswer:
        // The answer depends on the seeds stored from the device step's reply, so this step cannot
        // come earlier.
        m_LoginRequest = CloudLogin::AnswerRequest(CloudLogin::ChallengeAnswer(m_Link.AuthText, m_Seeds));
        break;
    case lsOpenCM:
        m_LoginRequest = QByteArrayLiteral("SROPENECHO=CM");
        break;
    case lsOpenST:
        m_LoginRequest = QByteArrayLiteral("SROPEN=ST");
        break;
    }
    m_ReplyTimeoutAt = TSteadyClock::now() + m_Options.ReplyTimeout;
    SendFrame(m_LoginRequest);
}

// Handles one service reply during the login. Identify stores the session identifier and device
// stores the seeds. The later steps need "STATUS=0" and no failure text. Any reply that fails is a
// refusal, and the socket is dropped.
void TTCPClient::OnLoginReply(const QByteArray& _reply)
{
    const QString sender = QStringLiteral("Authenticate (TCPClient)");
    bool ok = false;
    switch (m_LoginStep) {
    case lsIdentify:
        if (const std::optional<QByteArray> sid = CloudLogin::ParseSid(_reply)) {
            m_SID = *sid;
            ok = true;
        }
        break;
    case lsDevice:
        if (const std::optional<CloudLogin::TSeeds> seeds = CloudLogin::ParseSeeds(_reply)) {
            m_Seeds = *seeds;
            ok = true;
        }
        break;
    case lsAnswer:
    case lsOpenCM:
    case lsOpenST:
        ok = CloudLogin::StatusOk(_reply) && !CloudLogin::IsServiceFailure(_reply);
        break;
    }
    if (!ok) {
        Refused(_reply);
        return;
    }
    if (m_LoginStep == lsOpenCM)
        Log(ltDebug, sender, QStringLiteral("CM opened."));
    // Without full authentication, identification alone finishes the login. The device, answer and
    // stream steps are skipped.
    const bool lastStep
        = m_LoginStep == lsOpenST || (m_LoginStep == lsIdentify && !m_Link.FullAuthentication);
    if (!lastStep) {
        // Relies on the step enumerators following the login order.
        m_LoginStep = static_cast<TLoginStep>(m_LoginStep + 1);
        SendLoginStep();
        return;
    }
    if (m_LoginStep == lsOpenST)
        Log(ltDebug, sender, QStringLiteral("ST opened."));
    Log(ltDebug, sender, QStringLiteral("Result = true"));
    m_Stage = stAuthenticated;
    m_LinkAuthenticated = true;
    m_LinkFailed = false;
    // The service answers after all: what stood in the way has passed.
    m_GenerationError.clear();
    // A pending ping from an earlier link must not time this one out.
    m_PingSentAt.reset();
    ResetPingAt();
}

void TTCPClient::Refused(const QByteArray& _reply)
{
    const QString sender = QStringLiteral("Authenticate (TCPClient)");
    // The request names the step; the seeds and the answer are not repeated.
    const QByteArray step = m_LoginRequest.left(m_LoginRequest.indexOf('=') + 1);
    Log(ltWarning, sender,
        QStringLiteral("Result = false. Login step %1 refused: %2")
            .arg(QString::fromUtf8(step), QString::fromUtf8(_reply.left(200))));
    const QString module = m_Link.DeviceId;
    // Uses the whole request, because RefusalOf tells the steps apart by their prefix.
    switch (CloudLogin::RefusalOf(m_LoginRequest, _reply)) {
    case CloudLogin::rfUnknownDevice:
        SetLinkError(Tr(Texts::CloudUnknownDevice).arg(module));
        break;
    case CloudLogin::rfRefused:
        SetLinkError(Tr(Texts::CloudLoginRefused));
        break;
    case CloudLogin::rfModuleOffline:
        SetLinkError(Tr(Texts::CloudModuleOffline).arg(module));
        break;
    case CloudLogin::rfModuleBusy:
        SetLinkError(Tr(Texts::CloudModuleBusy).arg(module));
        break;
    case CloudLogin::rfOther:
        SetLinkError(Tr(Texts::CloudServiceRefused).arg(QString::fromUtf8(_reply.left(60))));
        break;
    case CloudLogin::rfNone:
        // Not a refusal but no answer to the step either: the service is tried again.
        break;
    }
    // Runs for every outcome, including rfNone.
    ResetSocket(QStringLiteral("login refused"));
}

// Sorts one frame body by its two-character tag. Service bodies go to the ping, login or failure
// handling. Module bodies go to the CM or ST queue only once logged in.
void TTCPClient::OnBody(const QByteArray& _body)
{
    const QString sender = QStringLiteral("Receive (TCPClient)");
    const QByteArray tag = _body.left(2);
    if (tag == "SR") {
        // Checked before the login handling, so a late ping answer is never taken as a login
        // reply.
        if (_body.contains("SRPING=")) {
            Log(ltDebug, sender, QStringLiteral("Ping answer."));
            return;
        }
        if (m_Stage == stLoggingIn) {
            OnLoginReply(_body);
            return;
        }
        // Only with full authentication does a failure text end the session. Otherwise the text is
        // logged and ignored.
        if (m_Link.FullAuthentication && CloudLogin::IsServiceFailure(_body)) {
            Log(ltWarning, sender,
                QStringLiteral("Connection or authentication failed. Buffer = ")
                    + QString::fromUtf8(_body.left(200)));
            LinkLost(QStringLiteral("the service ended the session"));
            return;
        }
        // No module stream carries the service's own words.
        Log(ltDebug, sender,
            QStringLiteral("Service message ignored: ") + QString::fromUtf8(_body.left(200)));
        return;
    }
    // Module data is queued only for a logged-in link.
    if (m_Stage != stAuthenticated) {
        Log(ltDebug, sender, QStringLiteral("Module data before the login ended was dropped."));
        return;
    }
    if (tag == "CM") {
        // The service's acknowledgement of a request: the whole body, not text inside module data.
        if (_body == "CMOK")
            return;
        {
            std::lock_guard lock(m_CMCriticalSection);
            // The "CM" tag is stripped, while ST bodies below keep their tag.
            m_CMReadBuffer.push_back(_body.mid(2));
        }
        // The content is logged once, by the channel that takes it.
        Log(ltDebug, sender, QStringLiteral("CM data. Size = %1").arg(_body.size() - 2));
    } else if (tag == "ST") {
        {
            std::lock_guard lock(m_STCriticalSection);
            m_STReadBuffer.push_back(_body);
        }
        Log(ltDebug, sender, QStringLiteral("ST data. Size = %1").arg(_body.size()));
    } else {
        Log(ltDebug, sender, QStringLiteral("A message of an unknown stream was dropped."));
        return;
    }
    // Called after the lock is released, and only when a queue has grown.
    if (m_OnReceived)
        m_OnReceived();
}

// Sends a keep-alive. The answer deadline counts from the first ping still unanswered.
void TTCPClient::Ping(TSteadyClock::time_point _now)
{
    Log(ltDebug, QStringLiteral("Ping (TCPClient)"), QStringLiteral("Ping.."));
    SendFrame(QByteArrayLiteral("SRPING=90"));
    // Later pings do not move the start time, so the answer timeout keeps counting from the first
    // one.
    if (!m_PingSentAt)
        m_PingSentAt = _now;
}

void TTCPClient::ResetPingAt()
{
    m_PingAt = TSteadyClock::now() + m_Options.PingIdle;
}

// Called once per pass with the pass's clock reading. When a deadline has passed, it drops the
// login socket, ends the session or sends a ping.
void TTCPClient::CheckDeadlines(TSteadyClock::time_point _now)
{
    switch (m_Stage) {
    case stLoggingIn:
        if (_now >= m_ReplyTimeoutAt) {
            Log(ltWarning, QStringLiteral("Authenticate (TCPClient)"),
                QStringLiteral("Result = false. No reply to %1")
                    .arg(QString::fromUtf8(m_LoginRequest.left(m_LoginRequest.indexOf('=') + 1))));
            ResetSocket(QStringLiteral("no reply to the login"));
        }
        break;
    case stAuthenticated:
        // Checked before sending a new ping, so a link that stays silent is reported lost rather
        // than pinged again.
        if (m_PingSentAt && _now - *m_PingSentAt >= m_Options.PingAnswerTimeout) {
            LinkLost(QStringLiteral("no answer to the ping"));
            break;
        }
        // The ping is due when m_PingAt is reached. m_PingAt is not moved here, so every later
        // pass pings again until something else resets it.
        if (m_Link.FullAuthentication && _now >= m_PingAt)
            Ping(_now);
        break;
    case stIdle:
    case stWaiting:
    case stConnecting:
        break;
    }
}
