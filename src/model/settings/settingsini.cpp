/*
 * Converts between INI text and field values. ReadIniText fetches a raw entry, ParseIniText turns
 * it into a value by the field's form, and IniTextOf gives the text that saving writes.
 */
#include "model/settings/settingsini.h"

#include <QSettings>
#include <QStringList>

std::optional<QString> ReadIniText(QSettings& _ini, const QString& _section, const QString& _key)
{
    const QVariant value = _ini.value(_section + QLatin1Char('/') + _key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

std::optional<QVariant> ParseIniText(const TSettingField& _field, const QString& _text)
{
    if (_field.m_Form == sfText) {
        if (_text.isEmpty())
            return std::nullopt;
        return QVariant(_text);
    }
    bool ok = false;
    // Surrounding spaces are ignored, so " 7 " reads as 7; for a flag, "2" gives false rather than
    // the default.
    const int number = _text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    if (_field.m_Form == sfFlag)
        return QVariant(number == 1);
    return QVariant(number);
}

QString IniTextOf(const TSettingField& _field, const QVariant& _value)
{
    switch (_field.m_Form) {
    case sfFlag:
        return _value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case sfInteger:
        return QString::number(_value.toInt());
    case sfText:
        break;
    }
    return _value.toString();
}
