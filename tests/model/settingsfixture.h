#pragma once

#include "common/localizer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A user data folder and an all-users folder in a temporary directory, with the two INI files the
// settings read. The built-in texts are in use around every test.
class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        ASSERT_TRUE(QDir(m_Dir.path()).mkpath(QStringLiteral("user")));
        ASSERT_TRUE(QDir(m_Dir.path()).mkpath(QStringLiteral("common")));
        TLocalizer::Instance().Reset();
    }
    void TearDown() override { TLocalizer::Instance().Reset(); }

    QString UserFolder() const { return m_Dir.path() + QStringLiteral("/user/"); }
    QString CommonFolder() const { return m_Dir.path() + QStringLiteral("/common/"); }
    QString UserFile() const { return UserFolder() + QStringLiteral("veridan-remoter.local"); }
    QString SharedFile() const { return CommonFolder() + QStringLiteral("veridan-remoter.common"); }

    static void WriteFile(const QString& _path, const QByteArray& _content)
    {
        QFile file(_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << _path.toStdString();
        ASSERT_EQ(file.write(_content), _content.size());
    }
    static QByteArray ReadFile(const QString& _path)
    {
        QFile file(_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // What another program reading the file sees.
    static QString IniValue(const QString& _path, const QString& _key)
    {
        return QSettings(_path, QSettings::IniFormat).value(_key).toString();
    }

    QTemporaryDir m_Dir;
};
