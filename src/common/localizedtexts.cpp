/*
 * Builds the table of every text constant from the same .def list that defines TTextId, so each
 * constant's position in the table equals its Id. Tr, AllTexts and FindText all read this table.
 */
#include "common/localizedtexts.h"

#include "common/localizer.h"

#include <QHash>

namespace {

constexpr TLocalizedText c_AllTexts[] = {
#define VERIDAN_TEXT(name, ...) Texts::name,
#include "common/texts/all.def"
#undef VERIDAN_TEXT
};
// Guards against the table and TextCount going out of step, since other code indexes the table by
// TTextId.
static_assert(std::size(c_AllTexts) == TextCount);

} // namespace

QString Tr(const TLocalizedText& _text)
{
    return TLocalizer::Instance().Text(_text);
}

std::span<const TLocalizedText> AllTexts()
{
    return c_AllTexts;
}

const TLocalizedText* FindText(QStringView _name)
{
    // Built once, on the first call; local static initialisation runs it only once even when
    // several threads call first.
    static const QHash<QString, const TLocalizedText*> byName = [] {
        QHash<QString, const TLocalizedText*> names;
        for (const TLocalizedText& text : c_AllTexts) {
            names.insert(text.Name(), &text);
        }
        return names;
    }();
    const auto found = byName.constFind(_name.toString());
    return found == byName.cend() ? nullptr : *found;
}
