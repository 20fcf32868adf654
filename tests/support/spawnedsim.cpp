/*
 * Start runs the simulator as a child with posix_spawn. Its stdout goes to a pipe, and its stderr
 * goes to m_StderrFile when that is set. Start then reads the pipe until the first full line
 * arrives and takes the port from it. Stop closes the pipe and sends SIGTERM, falling back to
 * SIGKILL once the wait runs out. RunToEnd runs a program to completion, discards its stdout and
 * catches its stderr through a temporary file, returning its exit status.
 */
#include "support/spawnedsim.h"

#include <QByteArray>
#include <QFile>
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

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace {
// posix_spawn's argv: the program and its arguments, kept alive by _texts.
std::vector<char*> Argv(
    const QString& _program, const QStringList& _arguments, std::vector<QByteArray>& _texts)
{
    // Example: program "sim" with arguments "-p" and "0" gives three byte arrays, and argv points
    // into them followed by nullptr. The pointers stay valid only while _texts lives unchanged.
    _texts = { _program.toLocal8Bit() };
    for (const QString& argument : _arguments)
        _texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : _texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    return argv;
}
} // namespace

TSpawnedSim::~TSpawnedSim()
{
    Stop(5000);
}

bool TSpawnedSim::Start(const QString& _program, const QStringList& _arguments, int _waitMs, QString* _error)
{
    int pipeEnds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except the copy that dup2 makes as its
    // stdout.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *_error = QStringLiteral("no pipe");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    const QByteArray stderrFile = m_StderrFile.toLocal8Bit();
    if (!stderrFile.isEmpty())
        posix_spawn_file_actions_addopen(
            &actions, STDERR_FILENO, stderrFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray program = _program.toLocal8Bit();
    std::vector<QByteArray> texts;
    std::vector<char*> argv = Argv(_program, _arguments, texts);
    const int spawned = ::posix_spawn(&m_Pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // Kept even when the spawn fails so that Stop closes it.
    m_Output = pipeEnds[0];
    if (spawned != 0) {
        m_Pid = -1;
        *_error = QStringLiteral("cannot start %1").arg(QString::fromLocal8Bit(program));
        return false;
    }

    QByteArray line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_waitMs);
    // Reads one byte at a time so nothing past the line is taken from the pipe. The poll time-out
    // is recomputed from the time left on each pass.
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
    // No match, or a line that gives port 0, leaves m_Port at 0, which counts as failure.
    m_Port = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    if (m_Port == 0)
        *_error = QStringLiteral("unexpected line: ") + QString::fromUtf8(line);
    // On failure after a successful spawn, m_Pid stays set, so Stop or the destructor still ends
    // the child.
    return m_Port != 0;
}

// Returns false when no child is running. waitpid is polled every 10 ms until the deadline. A
// child killed by SIGTERM or SIGKILL did not exit normally, so WIFEXITED is false and the result
// is false.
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

int TSpawnedSim::RunToEnd(
    const QString& _program, const QStringList& _arguments, int _waitMs, QString* _stderr)
{
    // mkstemp creates the file and fills in the XXXXXX in place. The descriptor is closed, and the
    // child reopens the file by name as its stderr.
    char pattern[] = "/tmp/veridan-sim-stderr-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0)
        return -1;
    ::close(fd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, pattern, O_WRONLY | O_TRUNC, 0600);
    const QByteArray program = _program.toLocal8Bit();
    std::vector<QByteArray> texts;
    std::vector<char*> argv = Argv(_program, _arguments, texts);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Stays -1 when the spawn fails, when the child is killed after the deadline, or when it dies
    // from a signal.
    int result = -1;
    if (spawned == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_waitMs);
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        } else if (ended > 0 && WIFEXITED(status)) {
            result = WEXITSTATUS(status);
        }
    }
    // Read even when the spawn failed, in which case the file is the empty one mkstemp made.
    if (_stderr) {
        QFile file(QString::fromLocal8Bit(pattern));
        if (file.open(QIODevice::ReadOnly))
            *_stderr = QString::fromUtf8(file.readAll());
    }
    ::unlink(pattern);
    return result;
}
