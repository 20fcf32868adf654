#pragma once

#include <QString>

// A copy that shares no data with its source. Texts handed from one thread to
// another go through it: Qt's shared string data would otherwise be released
// by whichever thread lets go last, partly inside the Qt library, where
// ThreadSanitizer cannot see the synchronisation.
inline QString DetachedCopy(const QString& _text)
{
    return _text.isNull() ? QString() : QString(_text.constData(), _text.size());
}
