#pragma once

#include <QString>

#include <optional>

class TLocalizedText;
class TModuleKeyList;
class TModuleRegistry;

// The rules a registry row must meet before it is posted, shared by the module dialog and the
// command-line tool.
namespace TModuleRegistryRules {

// The entry rule of one column; nullptr when the value may stand (an empty value always may).
const TLocalizedText* CheckField(const QString& _field, const QString& _value);

// Upper case where the column keeps its letters so (identifiers, server password).
QString Normalized(const QString& _field, const QString& _value);

struct TRefusal
{
    const TLocalizedText* Text = nullptr;
    // The column to show and focus.
    QString Field;
};

// The checks of OK, in their order, on the registry's row being edited: the name (given, unique,
// not the name of the row a clone was made of), then the central-server and monitoring-server
// identifiers and the two direct-IP addresses against the key list. _modifying: the row is being
// modified (its own keys are free for it).
std::optional<TRefusal> CheckRow(const TModuleRegistry& _registry, const TModuleKeyList& _keys,
    bool _modifying, const QString& _clonedName);

} // namespace TModuleRegistryRules
