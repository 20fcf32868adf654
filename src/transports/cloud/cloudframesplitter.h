#pragma once

#include <QByteArray>

#include <cstdint>

// Cuts the cloud link's byte stream into message bodies. The bytes are kept
// across reads, so a frame split between two reads, or longer than one read,
// is whole once its end arrives; several frames in one read come out one by
// one. Bodies stay bytes: text is decoded only once a message is whole, so a
// character split between reads is not mangled.
//
// Bytes before a frame's start are noise and dropped. The check digits are
// compared but a mismatch only counts (the service's word is taken as it is).
// The buffer is bounded: once more than the cap is held without a frame's
// end, Append reports an overflow and the buffer is emptied.
class TCloudFrameSplitter
{
public:
    static constexpr qsizetype c_DefaultCap = 1024 * 1024;

    enum TNext : uint8_t { nxNone, nxBody, nxMalformed };

    explicit TCloudFrameSplitter(qsizetype _cap = c_DefaultCap);

    // False when the held bytes would pass the cap; they are dropped then.
    bool Append(const QByteArray& _bytes);
    // nxBody: the oldest complete frame's body (tag included, check digits
    // removed) in _body. nxMalformed: a complete frame too short to hold its
    // check digits was dropped. nxNone: no complete frame is held.
    TNext Next(QByteArray& _body);
    void Clear();

    qsizetype HeldBytes() const { return m_Buffer.size() - m_Consumed; }
    // Frames whose check digits did not match their body.
    uint64_t CheckMismatches() const { return m_CheckMismatches; }

private:
    void Compact();

    const qsizetype m_Cap;
    QByteArray m_Buffer;
    // Bytes at the front of m_Buffer already taken.
    qsizetype m_Consumed = 0;
    uint64_t m_CheckMismatches = 0;
};
