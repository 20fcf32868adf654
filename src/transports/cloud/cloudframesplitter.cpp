/*
 * Keeps received bytes in one buffer and cuts them into frame bodies. Append adds bytes and Next
 * takes one frame per call. m_Consumed marks the prefix that Next has already taken, so taking a
 * frame moves no memory. Compact removes that prefix later, either before new bytes are added or
 * when nothing held can start a frame.
 */
#include "transports/cloud/cloudframesplitter.h"

#include "transports/cloud/cloudframe.h"

TCloudFrameSplitter::TCloudFrameSplitter(qsizetype _cap)
    : m_Cap(_cap > 0 ? _cap : c_DefaultCap)
{ }

bool TCloudFrameSplitter::Append(const QByteArray& _bytes)
{
    Compact();
    // Compacting first means only the bytes not yet taken count toward the cap. If the new bytes
    // would pass the cap, everything held is dropped, including any frame that has started but not
    // ended.
    if (m_Buffer.size() + _bytes.size() > m_Cap) {
        Clear();
        return false;
    }
    m_Buffer.append(_bytes);
    return true;
}

TCloudFrameSplitter::TNext TCloudFrameSplitter::Next(QByteArray& _body)
{
    const qsizetype start = m_Buffer.indexOf(CloudFrame::c_Start, m_Consumed);
    if (start < 0) {
        // Nothing held can start a frame.
        m_Consumed = m_Buffer.size();
        Compact();
        return nxNone;
    }
    // Noise before the start byte is marked as taken at once. A frame whose end is missing is then
    // picked up from its start on the next call.
    m_Consumed = start;
    const qsizetype end = m_Buffer.indexOf(CloudFrame::c_End, start + 1);
    if (end < 0)
        return nxNone;
    // Taken before the length check, so a malformed frame is dropped rather than seen again on the
    // next call.
    m_Consumed = end + 1;
    const qsizetype inner = end - start - 1;
    if (inner < CloudFrame::c_CheckSize)
        return nxMalformed;
    // The body lies between the start byte and the check digits, which sit just before the end
    // byte. The comparison is case-insensitive on the received side because it is upper-cased
    // first.
    _body = m_Buffer.mid(start + 1, inner - CloudFrame::c_CheckSize);
    if (m_Buffer.mid(end - CloudFrame::c_CheckSize, CloudFrame::c_CheckSize).toUpper()
        != CloudFrame::Check(_body))
        ++m_CheckMismatches;
    return nxBody;
}

void TCloudFrameSplitter::Clear()
{
    m_Buffer.clear();
    m_Consumed = 0;
}

void TCloudFrameSplitter::Compact()
{
    if (m_Consumed == 0)
        return;
    m_Buffer.remove(0, m_Consumed);
    m_Consumed = 0;
}
