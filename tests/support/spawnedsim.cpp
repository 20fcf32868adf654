#include "support/spawnedsim.h"

#include <QByteArray>
#include <QRegularExpression>

#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

TSpawnedSim::~TSpawnedSim()
{
    Stop(5000);
}

bool TSpawnedSim::Start(const QString& _program, const QStringList& _arguments, int _waitMs, QString* _error)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *_error = QStringLiteral("no pipe");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    const QByteArray program = _program.toLocal8Bit();
    std::vector<QByteArray> texts { program };
    for (const QString& argument : _arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&m_Pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    m_Output = pipeEnds[0];
    if (spawned != 0) {
        m_Pid = -1;
        *_error = QStringLiteral("cannot start %1").arg(QString::fromLocal8Bit(program));
        return false;
    }

    QByteArray line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_waitMs);
    while (!line.endsWith('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait { m_Output, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&wait, 1, int(left.count())) <= 0) {
            *_error = QStringLiteral("no listening line");
            return false;
        }
        char c = 0;
        if (::read(m_Output, &c, 1) != 1) {
            *_error = QStringLiteral("the simulator ended");
            return false;
        }
        line.append(c);
    }
    static const QRegularExpression ready(
        QStringLiteral("^veridan-sim listening on 127\\.0\\.0\\.1:(\\d+)\n$"));
    const QRegularExpressionMatch match = ready.match(QString::fromUtf8(line));
    m_Port = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    if (m_Port == 0)
        *_error = QStringLiteral("unexpected line: ") + QString::fromUtf8(line);
    return m_Port != 0;
}

bool TSpawnedSim::Stop(int _waitMs)
{
    if (m_Output >= 0) {
        ::close(m_Output);
        m_Output = -1;
    }
    if (m_Pid <= 0)
        return false;
    ::kill(m_Pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_waitMs);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(m_Pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        ::kill(m_Pid, SIGKILL);
        ::waitpid(m_Pid, &status, 0);
    }
    m_Pid = -1;
    return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
