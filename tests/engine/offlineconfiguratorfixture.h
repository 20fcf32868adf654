/*
 * Gives each test a TdmMain, built with a true second argument, whose user and shared settings
 * files live in a new temporary folder, so no test reads or changes settings outside it. SetUp
 * must run before any helper, because the helpers reach the tables through m_Main. SetProperty
 * changes module properties the way an edit would. LivePairs, LiveNames and Duplicates turn an
 * event table's live rows into lists that tests can check for repeats.
 */
#pragma once

#include "common/localizer.h"
#include "common/memtable.h"
#include "engine/dmmain.h"
#include "engine/offlineconfigurator.h"

#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A main data module without a module, its settings in a folder of its own.
class OfflineMainFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The localizer is a process-wide singleton, so a language left by an earlier test is
        // cleared before Tr texts are compared.
        TLocalizer::Instance().Reset();
        ASSERT_TRUE(m_Folder.isValid());
        TSettingsPaths paths;
        paths.m_UserIniFile = m_Folder.filePath(QStringLiteral("veridan-remoter.local"));
        paths.m_SharedIniFile = m_Folder.filePath(QStringLiteral("veridan-remoter.common"));
        // Localization texts and the time-zone file are read from the build's output folder, which
        // every test shares.
        paths.m_LocalizationFolder = QStringLiteral(VERIDAN_BIN_DIR "/Localization");
        paths.m_TimeZoneFile = QStringLiteral(VERIDAN_BIN_DIR "/veridan-remoter.tzi");
        m_Main = std::make_unique<TdmMain>(paths, true);
    }

    TConfigurationTables& Tables() { return m_Main->ConfigurationTables(); }
    TMirroredTable& Table(const char* _name) { return *Tables().Table(QString::fromLatin1(_name)); }

    // Goes through Edit and Post on the properties table, so whatever the table does when a value
    // is posted runs, as with the expansion board switch.
    void SetProperty(const QString& _key, const QVariant& _value)
    {
        TMemTable& properties = m_Main->PropertiesTable();
        ASSERT_TRUE(properties.Edit());
        properties.SetFieldValue(_key, _value);
        ASSERT_TRUE(properties.Post());
    }

    // "INID/CTYPE" of every live event; a pair held twice shows up twice.
    static QStringList LivePairs(TMirroredTable& _events)
    {
        QStringList pairs;
        const TMemTable& table = _events.Table();
        for (int record = 0; record < table.TotalRecordCount(); ++record)
            if (table.StoredValue(record, table.FieldIndex(QStringLiteral("STATUS"))).toInt() < 3)
                pairs << QStringLiteral("%1/%2").arg(
                    table.StoredValue(record, table.FieldIndex(QStringLiteral("INID"))).toString(),
                    table.StoredValue(record, table.FieldIndex(QStringLiteral("CTYPE"))).toString());
        return pairs;
    }
    static int Duplicates(const QStringList& _values)
    {
        // The list size minus the number of distinct values, e.g. {"7/1", "7/1", "8/1"} gives 3 −
        // 2 = 1.
        return int(_values.size() - QSet<QString>(_values.begin(), _values.end()).size());
    }
    static QStringList LiveNames(TMirroredTable& _events)
    {
        QStringList names;
        const TMemTable& table = _events.Table();
        for (int record = 0; record < table.TotalRecordCount(); ++record)
            if (table.StoredValue(record, table.FieldIndex(QStringLiteral("STATUS"))).toInt() < 3)
                names << table.StoredValue(record, table.FieldIndex(QStringLiteral("NAME"))).toString();
        return names;
    }

    // Declared before m_Main, so m_Main is destroyed first, while its settings folder still
    // exists.
    QTemporaryDir m_Folder;
    std::unique_ptr<TdmMain> m_Main;
};
