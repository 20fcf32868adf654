#include "model/remoterevents.h"

#include <QStringList>

void TRemoterEvents::Append(const QString& _event)
{
    m_Rows.push_back({ QDateTime::currentDateTime(), _event.left(c_EventLength) });
    if (m_Observer)
        m_Observer(m_Rows.back());
}

QStringList TRemoterEvents::Texts() const
{
    QStringList texts;
    for (const TRow& row : m_Rows)
        texts.append(row.Event);
    return texts;
}
