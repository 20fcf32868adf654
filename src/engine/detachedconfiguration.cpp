/*
 * Sets up a private read-only settings row with IMPORT true and a zero operation status, then
 * initializes the module properties bound to that table; m_Settings must come first.
 */
#include "engine/detachedconfiguration.h"

TDetachedConfiguration::TDetachedConfiguration()
    : m_Settings(QString(), QString())
    , m_Properties(m_Settings.Table())
{
    m_Settings.SetReadOnly(true);
    TMemTable& settings = m_Settings.Table();
    settings.Open();
    settings.Append();
    settings.SetFieldValue(QStringLiteral("IMPORT"), true);
    settings.SetFieldValue(QStringLiteral("READ_WRITE_OPERATION_STATUS"), 0);
    m_Properties.InitModuleProperties();
}

TDetachedConfiguration::~TDetachedConfiguration()
{
    m_Properties.SetInitPhase(true);
}
