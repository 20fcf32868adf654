/*
 * Scans incoming bytes one at a time through an 18-byte sliding window. Whenever the window is
 * bracketed by "{" and "}", the 16 bytes between them are offered to the caller; once the window
 * is full, the oldest byte is dropped before each new one is added.
 */
#include "transports/central/qorrecordreader.h"

#include <algorithm>

void TQorRecordReader::Feed(const char* _data, qsizetype _size, const TOffer& _offer)
{
    for (qsizetype i = 0; i < _size; ++i) {
        if (m_Filled == c_WindowSize) {
            std::move(m_Window.begin() + 1, m_Window.end(), m_Window.begin());
            m_Filled = c_WindowSize - 1;
        }
        m_Window[size_t(m_Filled++)] = uint8_t(_data[i]);
        if (m_Filled < c_WindowSize || m_Window.front() != '{' || m_Window.back() != '}')
            continue;
        const QByteArray block(reinterpret_cast<const char*>(m_Window.data() + 1), c_WindowSize - 2);
        if (_offer(block))
            m_Filled = 0;
    }
}
