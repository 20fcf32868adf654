#pragma once

#include "common/aesecbcipher.h"
#include "core/clock.h"
#include "core/logstartfacts.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

enum TLogType : uint8_t { ltInfo, ltWarning, ltError, ltDebug, ltEvent };

struct TLoggerOptions
{
    const TClock* m_Clock = nullptr; // the system clock when none is given
    bool m_StartThread = true; // false: the owner drives the writing loop with Tick()
};

// Asynchronous file logger. Callers on any thread pay only for masking,
// formatting and a short locked append; the logger's thread enciphers the
// debug lines and appends the pending lines to the log file once a second. One file per day
// ("YYYYMMDD_prefix.log") unless a fixed file name is given; each line goes to the file of the day it was
// logged on.
//
// Line: "hh:nn:ss:zzz | Type   | Sender (45 characters) | text". Debug lines
// are enciphered ("@@ " + hexadecimal, see DecodeDebugLines) unless expert mode
// is on; known secrets are masked in every mode (see MaskLogSecrets).
//
// When the file cannot be opened or written, nothing is lost at first: the
// lines stay pending and the file is tried again at most every
// OpenRetryPeriod. Pending lines never exceed BufferLineLimit (then they are
// dropped behind a marker line), so callers are never blocked and memory stays
// bounded while the disk is unusable.
class TLogger
{
public:
    static constexpr size_t BufferLineLimit = 0x80000;
    static constexpr std::chrono::seconds FirstFlushDelay { 10 };
    static constexpr std::chrono::seconds FlushPeriod { 1 };
    static constexpr std::chrono::seconds OpenRetryPeriod { 10 };

    // _path: folder of the files (created when missing). _fileName: fixed file
    // name, or empty for daily names made from _fileNamePrefix.
    // _configurationFileName: INI file whose [Debug] section sets Logging
    // (1: debug lines recorded, the default) and Expert.Mode (1: in clear).
    TLogger(const QString& _path, const QString& _fileName, const QString& _fileNamePrefix,
        const QString& _configurationFileName, const TLogStartFacts& _facts,
        const TLoggerOptions& _options = {});
    // Stops the thread, then writes what is still pending.
    ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    void SetParameters(bool _expertMode, bool _logDebug);
    void Log(TLogType _logType, const QString& _sender, const QString& _text);
    // A line without type and sender: never enciphered, never suppressed.
    void LogSimple(const QString& _text);

    // One pass of the writing loop. Only for a logger created without its
    // thread: tests drive time with their own clock and call this.
    void Tick();

    bool Terminated() const { return m_Terminated; }
    QString Path() const { return m_Path; }
    QString FileName() const { return m_FileName; }
    QString ApplicationVersion() const { return m_ApplicationVersion; }
    bool ExpertMode() const { return m_ExpertMode; }
    bool LogDebug() const { return m_LogDebug; }
    size_t PendingLineCount() const;

private:
    struct TEntry
    {
        QString m_Line;
        QDate m_Day;
        // Where the masked message of a debug line to be enciphered starts;
        // -1 once the line is final.
        qsizetype m_ClearFrom = -1;
    };
    struct TFileCloser
    {
        void operator()(std::FILE* _file) const { std::fclose(_file); }
    };

    void ReadConfiguration(const QString& _configurationFileName);
    void Append(QString&& _line, const QDateTime& _now, qsizetype _clearFrom = -1);
    void Execute();
    void Stop();
    bool Flush();
    bool WriteRun(std::deque<TEntry>& _pending, size_t _count);
    void Encipher(TEntry& _entry);
    bool EnsureFileOf(const QDate& _day);
    void CloseFile();
    void KeepUnwritten(std::deque<TEntry>&& _unwritten);
    QString FilePathOf(const QDate& _day) const;

    const TClock* m_Clock;
    QString m_Path;
    QString m_FileName;
    QString m_FileNamePrefix;
    mutable std::mutex m_CriticalSection; // guards m_Buffer
    std::atomic<bool> m_DoTerminate { false };
    std::atomic<bool> m_Terminated { false };
    std::chrono::steady_clock::time_point m_TimeToFlush;
    QDate m_TimeOfOpen;
    std::deque<TEntry> m_Buffer;
    std::unique_ptr<std::FILE, TFileCloser> m_FileStream;
    std::atomic<bool> m_LogDebug { true };
    std::atomic<bool> m_ExpertMode { false };
    QString m_ApplicationVersion;
    // Writing side only (the thread, or the destroying thread after the join).
    // Keyed again only when the configured key changes.
    QByteArray m_DebugLineKey;
    std::optional<TAesEcbCipher> m_DebugLineCipher;
    bool m_FileFailed = false;
    std::chrono::steady_clock::time_point m_RetryOpenAt;
    // Wakes the thread at once when it is told to stop.
    std::mutex m_WakeMutex;
    std::condition_variable m_WakeCondition;
    std::thread m_Thread;
};

// The application logger; set by start-up before any other thread runs and
// cleared after they have all ended.
extern TLogger* g_Logger;

// Logs through g_Logger; does nothing while there is none.
void Log(TLogType _type, const QString& _sender, const QString& _text);

// Shows the sequence LF CR as the four characters \r\n (a CR LF line break is
// kept as it is).
QString ReplaceLfCrForLog(const QString& _text);
