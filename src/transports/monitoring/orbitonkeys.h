#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The values the tool shares with the monitoring server: the seed of the
// packets' check value and the two fixed parts of the enciphered check tag.
// They are settings (section [Monitoring] of the shared or user INI file),
// never logged:
//   Seed=<4 hexadecimal digits>     seed of the check value
//   TagKey=<28 hexadecimal digits>  the 14 fixed bytes of the tag's key
//   Tag=<14 hexadecimal digits>     the 7 fixed bytes inside every tag
// The built-in defaults are neutral (all zero); a server that agreed other
// values needs them set.
struct TOrbitonKeys
{
    static constexpr qsizetype c_TagKeySize = 14;
    static constexpr qsizetype c_TagSize = 7;

    uint16_t Seed = 0;
    QByteArray TagKey = QByteArray(c_TagKeySize, '\0');
    QByteArray Tag = QByteArray(c_TagSize, '\0');
};

class TOrbitonKeySettings
{
public:
    // Reads [Monitoring] from an INI file over what earlier files gave, key by
    // key; a missing file changes nothing. Values are checked only when used,
    // so that the error reaches the user at connect.
    static void LoadFromIni(const QString& _fileName);
    // The texts as settings would give them (tests); an empty text keeps the default.
    static void SetTexts(const QString& _seed, const QString& _tagKey, const QString& _tag);
    // Back to the built-in defaults.
    static void Reset();
    // The values in use; none when one is malformed, with _error naming the setting.
    static std::optional<TOrbitonKeys> Current(QString* _error = nullptr);
};
