// The simulator program playing the cloud service with its module behind it.
#include "sim/cloudserver.h"
#include "sim/simprogram.h"

#include <cstdio>

bool TSimProgram::StartCloudServer(QString* _error)
{
    m_CloudServer = std::make_unique<TCloudServer>(m_Options.Address, m_Options.Port);
    m_CloudServer->SetFaults(m_Options.CloudFaults);
    if (!m_Options.CloudAuthText.isEmpty())
        m_CloudServer->SetAuthText(m_Options.CloudAuthText);
    m_CloudServer->SetDeviceId(m_Options.CloudDeviceId);
    m_CloudServer->SetHandler([this](const QByteArray& _request) { return Answer(_request); });
    connect(m_CloudServer.get(), &TCloudServer::PeerConnected, this, [this] {
        // A new tool starts without the rights the previous one was granted.
        m_Interpreter.EndSession();
        std::fprintf(stderr, "cloud peer connected\n");
        std::fflush(stderr);
    });
    connect(m_CloudServer.get(), &TCloudServer::PeerDisconnected, this, [this] {
        m_Interpreter.EndSession();
        std::fprintf(stderr, "cloud peer disconnected\n");
        std::fflush(stderr);
    });
    return m_CloudServer->Start(_error);
}
