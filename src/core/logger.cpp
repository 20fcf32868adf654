/*
 * Implements TLogger. Log and LogSimple mask secrets, format one line and append it to m_Buffer
 * under m_CriticalSection. The writing thread's Execute loop calls Tick every FlushPeriod. Tick
 * calls Flush once the first delay, and after a failure the retry period, has passed. Flush takes
 * the whole buffer, cuts it into runs of one day, opens that day's file, enciphers the debug lines
 * in place and writes each run as one block. Lines it cannot write go back in front of the buffer.
 * The destructor joins the thread before its own final Flush, so only one side ever writes the
 * file.
 */
#include "core/logger.h"

#include "common/pincipher.h"
#include "common/secretkeys.h"
#include "core/logbanner.h"
#include "core/logsecretmask.h"
#include "core/systemclock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <iterator>

TLogger* g_Logger = nullptr;

namespace {

const QString c_Separator = QStringLiteral(" | ");
constexpr qsizetype c_SenderWidth = 45;

// Maps the enum value to a six-character column; a value past the table gives six spaces, so the
// columns stay aligned.
QString TypeColumn(TLogType _logType)
{
    static const char* const columns[] = { "Info  ", "Warnin", "Error ", "Debug ", "Event " };
    if (static_cast<size_t>(_logType) < std::size(columns)) {
        return QLatin1StringView(columns[_logType]);
    }
    return QStringLiteral("      ");
}

// Zero-padded fields, e.g. 9:05:03.007 gives "09:05:03:007".
QString TimeColumn(const QTime& _time)
{
    return QStringLiteral("%1:%2:%3:%4")
        .arg(_time.hour(), 2, 10, QLatin1Char('0'))
        .arg(_time.minute(), 2, 10, QLatin1Char('0'))
        .arg(_time.second(), 2, 10, QLatin1Char('0'))
        .arg(_time.msec(), 3, 10, QLatin1Char('0'));
}

// Stands first in the buffer after it overflowed and was emptied.
QString BufferClearMarker(const QDateTime& _now)
{
    return QLocale::system().toString(_now, QLocale::ShortFormat) + QStringLiteral("TLog.Buffer.Clear...");
}

} // namespace

// g_Logger is read once into a local, so the check and the call use the same pointer.
void Log(TLogType _type, const QString& _sender, const QString& _text)
{
    if (TLogger* logger = g_Logger) {
        logger->Log(_type, _sender, _text);
    }
}

// Only the pair LF CR is rewritten; a plain CR LF break is returned unchanged without a copy.
QString ReplaceLfCrForLog(const QString& _text)
{
    if (!_text.contains(QLatin1StringView("\n\r"))) {
        return _text;
    }
    QString replaced = _text;
    replaced.replace(QLatin1StringView("\n\r"), QLatin1StringView("\\r\\n"));
    return replaced;
}

TLogger::TLogger(const QString& _path, const QString& _fileName, const QString& _fileNamePrefix,
    const QString& _configurationFileName, const TLogStartFacts& _facts, const TLoggerOptions& _options)
    : m_Clock(_options.m_Clock ? _options.m_Clock : &TSystemClock::Instance())
    , m_Path(_path)
    , m_FileName(_fileName)
    , m_FileNamePrefix(_fileNamePrefix)
    , m_ApplicationVersion(_facts.m_ApplicationVersion)
{
    // The slash lets FilePathOf append names directly; an empty path stays empty, so the names are
    // relative.
    if (!m_Path.isEmpty() && !m_Path.endsWith(QLatin1Char('/'))) {
        m_Path += QLatin1Char('/');
    }
    ReadConfiguration(_configurationFileName);
    // The first write comes FirstFlushDelay after construction; m_RetryOpenAt starts at the same
    // instant.
    m_TimeToFlush = m_Clock->SteadyNow() + FirstFlushDelay;
    m_RetryOpenAt = m_TimeToFlush;
    // The banner goes through LogSimple, so it is buffered and written at the first flush like any
    // other line.
    for (const QString& line : LogStartBanner(_facts)) {
        LogSimple(line);
    }
    if (_options.m_StartThread) {
        // The thread starts last, once every member it uses is set.
        m_Thread = std::thread([this] { Execute(); });
    }
}

TLogger::~TLogger()
{
    // The thread has ended before this thread touches the file: never two
    // writers on one stream.
    Stop();
    try {
        // An exception here is swallowed; the file is still closed below.
        Flush();
    } catch (...) {
        // Nothing can report it any more.
    }
    CloseFile();
}

void TLogger::ReadConfiguration(const QString& _configurationFileName)
{
    // The defaults are set first, so a missing file keeps debug lines on and expert mode off. Only
    // the exact value 1 turns a flag on: Logging=2 turns debug lines off, and a value that is not
    // an integer falls back to the default.
    m_LogDebug = true;
    m_ExpertMode = false;
    if (_configurationFileName.isEmpty() || !QFileInfo(_configurationFileName).isFile()) {
        return;
    }
    QSettings ini(_configurationFileName, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Debug"));
    const auto readInteger = [&ini](const QString& _key, int _default) {
        bool ok = false;
        const int value = ini.value(_key).toInt(&ok);
        return ok ? value : _default;
    };
    m_LogDebug = readInteger(QStringLiteral("Logging"), 1) == 1;
    m_ExpertMode = readInteger(QStringLiteral("Expert.Mode"), 0) == 1;
}

void TLogger::SetParameters(bool _expertMode, bool _logDebug)
{
    m_ExpertMode = _expertMode;
    m_LogDebug = _logDebug;
}

void TLogger::Log(TLogType _logType, const QString& _sender, const QString& _text)
{
    if (_logType == ltDebug && !m_LogDebug) {
        return;
    }
    // Masked here, so a secret is never held in clear; enciphered later by the
    // writing side, so the caller does not wait for the cipher.
    QString message = MaskLogSecrets(_text);
    // Lines to be enciphered skip ReplaceLfCrForLog, since their message is later replaced by
    // hexadecimal text.
    const bool encipher = _logType == ltDebug && !m_ExpertMode;
    if (!encipher) {
        message = ReplaceLfCrForLog(message);
    }
    const QDateTime now = m_Clock->WallNow();
    QString line;
    // 12 characters of time, 6 of type, 45 of sender and three separators.
    line.reserve(12 + 6 + c_SenderWidth + 3 * c_Separator.size() + message.size());
    line += TimeColumn(now.time());
    line += c_Separator;
    line += TypeColumn(_logType);
    line += c_Separator;
    // true truncates: a longer sender is cut to 45 characters, a shorter one padded with spaces.
    line += _sender.leftJustified(c_SenderWidth, QLatin1Char(' '), true);
    line += c_Separator;
    // Offset of the message inside the line, used by Encipher on the writing side; -1 means the
    // line is already final.
    const qsizetype clearFrom = encipher ? line.size() : -1;
    line += message;
    Append(std::move(line), now, clearFrom);
}

void TLogger::LogSimple(const QString& _text)
{
    const QDateTime now = m_Clock->WallNow();
    QString line = TimeColumn(now.time());
    line += c_Separator;
    line += ReplaceLfCrForLog(MaskLogSecrets(_text));
    Append(std::move(line), now);
}

void TLogger::Append(QString&& _line, const QDateTime& _now, qsizetype _clearFrom)
{
    std::deque<TEntry> discarded; // released outside the lock
    {
        const std::lock_guard lock(m_CriticalSection);
        // Once more than BufferLineLimit lines are pending, all of them are dropped and a marker
        // takes their place, so the buffer then holds the marker and the new line. The dropped
        // lines are freed when discarded leaves scope, after the lock is released.
        if (m_Buffer.size() > BufferLineLimit) {
            discarded.swap(m_Buffer);
            m_Buffer.push_back({ BufferClearMarker(_now), _now.date(), -1 });
        }
        m_Buffer.push_back({ std::move(_line), _now.date(), _clearFrom });
    }
}

size_t TLogger::PendingLineCount() const
{
    const std::lock_guard lock(m_CriticalSection);
    return m_Buffer.size();
}

void TLogger::Execute()
{
    while (!m_DoTerminate) {
        Tick();
        std::unique_lock lock(m_WakeMutex);
        // The predicate lets Stop end the wait at once instead of after a full FlushPeriod.
        m_WakeCondition.wait_for(lock, FlushPeriod, [this] { return m_DoTerminate.load(); });
    }
    m_Terminated = true;
}

void TLogger::Stop()
{
    {
        // Setting the flag under m_WakeMutex keeps the notify from falling between the waiter's
        // predicate check and its sleep.
        const std::lock_guard lock(m_WakeMutex);
        m_DoTerminate = true;
    }
    m_WakeCondition.notify_all();
    // A logger built without its thread has nothing to join.
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
    m_Terminated = true;
}

void TLogger::Tick()
{
    try {
        const auto now = m_Clock->SteadyNow();
        // After a failure, a due flush still waits until m_RetryOpenAt, so a broken disk is tried
        // at most every OpenRetryPeriod.
        if (now >= m_TimeToFlush && (!m_FileFailed || now >= m_RetryOpenAt)) {
            // The next flush is scheduled before this one runs, so a throwing Flush does not
            // repeat on every tick.
            m_TimeToFlush = now + FlushPeriod;
            Flush();
        }
        // The next flush opens the file of the new day.
        if (m_FileStream && m_FileName.isEmpty() && m_Clock->WallNow().date() > m_TimeOfOpen) {
            CloseFile();
        }
    } catch (const std::exception& _exception) {
        // The error goes back through Log into the buffer and is written with the next flush.
        Log(ltError, QStringLiteral("Execute (Logger)"),
            QString::fromLocal8Bit(_exception.what()) + QStringLiteral("\r\n"));
    } catch (...) {
        Log(ltError, QStringLiteral("Execute (Logger)"), QStringLiteral("Unknown exception\r\n"));
    }
}

bool TLogger::Flush()
{
    std::deque<TEntry> pending;
    {
        const std::lock_guard lock(m_CriticalSection);
        // Swapping the buffer out lets callers keep appending during the file work.
        pending.swap(m_Buffer);
    }
    while (!pending.empty()) {
        // A run of lines of one day goes to one file.
        const QDate day = pending.front().m_Day;
        size_t count = 1;
        // With a fixed file name every pending line forms one run. Otherwise a run stops at the
        // first line of another day: days D, D, D+1 give a run of 2, then a run of 1.
        while (count < pending.size() && (!m_FileName.isEmpty() || pending[count].m_Day == day)) {
            ++count;
        }
        if (!EnsureFileOf(day) || !WriteRun(pending, count)) {
            // The warning is printed only on the change from working to failed, not on every
            // retry.
            if (!m_FileFailed) {
                qWarning("Log file %s cannot be written; retrying every %lld s",
                    qUtf8Printable(FilePathOf(day)), static_cast<long long>(OpenRetryPeriod.count()));
            }
            m_FileFailed = true;
            m_RetryOpenAt = m_Clock->SteadyNow() + OpenRetryPeriod;
            CloseFile();
            // pending still holds the failed run and every run after it.
            KeepUnwritten(std::move(pending));
            return false;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
    }
    // Reached only when every run was written.
    m_FileFailed = false;
    return true;
}

void TLogger::Encipher(TEntry& _entry)
{
    // Lines already final, including those enciphered on an earlier attempt, are left untouched.
    if (_entry.m_ClearFrom < 0) {
        return;
    }
    // The hexadecimal text holds no line break: nothing for ReplaceLfCrForLog.
    const QString hex = PinCipherEncrypt(_entry.m_Line.mid(_entry.m_ClearFrom), *m_DebugLineCipher);
    _entry.m_Line.truncate(_entry.m_ClearFrom);
    _entry.m_Line += QStringLiteral("@@ ");
    _entry.m_Line += hex;
    _entry.m_ClearFrom = -1;
}

bool TLogger::WriteRun(std::deque<TEntry>& _pending, size_t _count)
{
    // The key is read for every run, but the cipher is rebuilt only when none exists yet or the
    // key has changed.
    if (const QByteArray key = TSecretKeys::DebugLineKey(); !m_DebugLineCipher || key != m_DebugLineKey) {
        m_DebugLineKey = key;
        m_DebugLineCipher.emplace(key, true);
    }
    // Each block starts with the UTF-8 byte order mark, even when it is appended to a file that
    // already has lines.
    QByteArray block("\xEF\xBB\xBF");
    for (size_t i = 0; i < _count; ++i) {
        // In place: lines kept after a failed write are not enciphered twice.
        Encipher(_pending[i]);
        block += _pending[i].m_Line.toUtf8();
        block += "\r\n";
    }
    const auto size = static_cast<size_t>(block.size());
    // The run counts as written only when every byte was written and the stream flushed.
    return std::fwrite(block.constData(), 1, size, m_FileStream.get()) == size
        && std::fflush(m_FileStream.get()) == 0;
}

bool TLogger::EnsureFileOf(const QDate& _day)
{
    // The open stream is reused for a fixed name, or for a daily name when it is already the file
    // of _day.
    if (m_FileStream && (!m_FileName.isEmpty() || m_TimeOfOpen == _day)) {
        return true;
    }
    CloseFile();
    const QString name = FilePathOf(_day);
    // A folder that cannot be made shows up as the file failing to open.
    QDir().mkpath(QFileInfo(name).absolutePath());
    // "ab" appends in binary mode, so a restart on the same day adds to the existing file.
    std::FILE* file = std::fopen(QFile::encodeName(name).constData(), "ab");
    if (!file) {
        return false;
    }
    m_FileStream.reset(file);
    m_TimeOfOpen = _day;
    return true;
}

void TLogger::CloseFile()
{
    m_FileStream.reset();
}

void TLogger::KeepUnwritten(std::deque<TEntry>&& _unwritten)
{
    std::deque<TEntry> discarded; // released outside the lock
    const QDateTime now = m_Clock->WallNow();
    const std::lock_guard lock(m_CriticalSection);
    // Older lines first, then those logged during the attempt.
    std::move(m_Buffer.begin(), m_Buffer.end(), std::back_inserter(_unwritten));
    m_Buffer.swap(_unwritten);
    // The same overflow rule as in Append: past BufferLineLimit everything pending is replaced by
    // one marker.
    if (m_Buffer.size() > BufferLineLimit) {
        discarded.swap(m_Buffer);
        m_Buffer.push_back({ BufferClearMarker(now), now.date(), -1 });
    }
}

QString TLogger::FilePathOf(const QDate& _day) const
{
    if (!m_FileName.isEmpty()) {
        return m_Path + m_FileName;
    }
    // A daily name is the day in eight digits, then "_" and the prefix when one is set, then
    // ".log".
    QString name = m_Path + _day.toString(QStringLiteral("yyyyMMdd"));
    if (!m_FileNamePrefix.isEmpty()) {
        name += QLatin1Char('_') + m_FileNamePrefix;
    }
    return name + QStringLiteral(".log");
}
