/*
 * Cross-checks the property declaration table against itself. Every default must pass its own
 * rule, and every choice editor's lookup must offer only values the rule accepts, exactly the
 * rule's list when it has one. The default list must also keep the write order the handlers need:
 * a receiver's protocol before its period, and account codes before group codes.
 */
#include "propertiesfixture.h"

#include "common/memtable.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyrules.h"
#include "model/properties/propertyvaluelists.h"

#include <QSet>

// The declarations are the one source of the record, the checks and the editors; these tests catch
// a declaration that contradicts itself.

TEST(PropertyDeclarations, EveryDefaultPassesItsOwnRule)
{
    for (const auto& [key, value] : PropertyDefaults()) {
        // Each default is checked as text, the form in which values reach the rules.
        const auto refused = CheckPropertyValue(key, value.toString());
        EXPECT_FALSE(refused.has_value())
            << key.toStdString() << ": " << refused.value_or(QString()).toStdString();
    }
}

TEST(PropertyDeclarations, EveryChoiceEditorOffersExactlyTheValuesItsRuleAllows)
{
    TPropertyValueLists lists;
    int checked = 0;
    for (const TPropertyDeclaration& declaration : PropertyDeclarations()) {
        // Only choice editors are checked, and the time-zone lookup is left out.
        if (declaration.Editor != pkChoice || declaration.Lookup == plTimeZones)
            continue;
        const TPropertyLookupTable lookup = lists.Lookup(declaration.Lookup);
        // A missing table or key field stops this test, because the loop below would read through
        // it.
        ASSERT_NE(lookup.Table, nullptr) << declaration.Key.toStdString();
        const int keyField = lookup.Table->FieldIndex(lookup.KeyField);
        ASSERT_GE(keyField, 0) << declaration.Key.toStdString();
        QSet<QString> offered;
        // The offered set is the text of the key column over every lookup row.
        for (int row = 0; row < lookup.Table->RecordCount(); ++row)
            offered.insert(MemValueText(lookup.Table->RowValue(row, keyField)));
        ASSERT_FALSE(offered.isEmpty()) << declaration.Key.toStdString();
        for (const QString& value : offered)
            EXPECT_FALSE(CheckPropertyValue(declaration.Key, value).has_value())
                << declaration.Key.toStdString() << " offers " << value.toStdString();
        // For list rules, set equality catches a choice missing from the editor as well as an
        // extra one.
        if (declaration.Rule.Kind == rkList) {
            QSet<QString> allowed;
            for (const TPropertyChoice& choice : declaration.Rule.Choices)
                allowed.insert(choice.Value);
            EXPECT_EQ(offered, allowed) << declaration.Key.toStdString();
        }
        ++checked;
    }
    // Guards against a filter change that silently skips most declarations.
    EXPECT_GT(checked, 20);
}

TEST(PropertyDeclarations, DefaultsFollowTheirStepsAndTheFieldOrderWithinAStep)
{
    // The protocol handler of a receiver runs before its period is set, and all account codes are
    // set before any group code.
    const auto position = [](const QString& _key) {
        // Returns the index in the ordered defaults, or -1 when the key has no default.
        const auto& defaults = PropertyDefaults();
        for (size_t i = 0; i < defaults.size(); ++i)
            if (defaults[i].first == _key)
                return int(i);
        return -1;
    };
    EXPECT_LT(position(QStringLiteral("IPC1:CFG.PROTO")), position(QStringLiteral("IPC1:CFG.LFQ")));
    EXPECT_LT(position(QStringLiteral("IPC1:CFG.LFQ.ME")), position(QStringLiteral("IPC1:CFG.LFQ.DISPLAY")));
    EXPECT_LT(position(QStringLiteral("IPC1:CFG.FORCE")), position(QStringLiteral("IPC2:CFG.PORT")));
    EXPECT_LT(position(QStringLiteral("IPC4:CFG.UC")), position(QStringLiteral("IPC1:CFG.SID")));
    // Ordering checks against a missing key would compare with -1, so its absence is asserted
    // separately.
    EXPECT_EQ(position(QStringLiteral("IPC1:CFG.IF")), -1) << "the first interface is the empty value";
    EXPECT_EQ(PropertyDefaults().back().first, QStringLiteral("REM:IPR1.PORT"));
}
