/*
 * Provides a test harness that owns a settings record and a TModuleProperties built over it. Each
 * hook the properties may call appends its arguments to a vector, so a test can assert what was
 * asked and in what order. Tests write fields through Set, which opens the record for editing if
 * needed, assigns the value and posts it, so the record's own handlers run. SetFromModule does the
 * same with the read/write-data flag raised. m_Settings must stay declared before m_Props, because
 * members are built in declaration order and m_Props is constructed from *m_Settings.
 */
#pragma once

#include "common/memtable.h"
#include "model/properties/moduleproperties.h"
#include "model/properties/settingsaccess.h"
#include "support/propertysettings.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

// The properties over a settings record, with every hook recording what it was asked.
class PropertiesHarness
{
public:
    PropertiesHarness()
        : m_Settings(MakeSettings())
        , m_Props(*m_Settings)
    {
        TModuleProperties::THooks hooks;
        // Besides recording the flag, the reset rebuilds the property record. Tests that check
        // that nothing of a failed read stays depend on this rebuild.
        hooks.ModuleReset = [this](bool _withFollowedEvents) {
            m_Resets.push_back(_withFollowedEvents);
            m_Props.InitModuleProperties();
        };
        hooks.ShowMessage
            = [this](TMessageType _type, const QString& _text) { m_Messages.emplace_back(_type, _text); };
        hooks.ReceiverCaption = [this](int _receiver, const QString& _caption) {
            m_Captions.emplace_back(_receiver, _caption);
        };
        hooks.ExpansionBoard
            = [this](bool _enabled, bool _mayFill) { m_Expansion.emplace_back(_enabled, _mayFill); };
        // Only counts the calls; a failed read must leave this at zero.
        hooks.PropertiesRead = [this] { ++m_ReadsStored; };
        m_Props.SetHooks(std::move(hooks));
    }

    QVariant Value(const QString& _key) { return m_Props.Properties().FieldValue(_key); }
    QVariant Setting(const QString& _name) const { return m_Settings->FieldValue(_name); }

    // Assigns a field as code or a bound editor does, running its handlers.
    void Set(const QString& _key, const QVariant& _value)
    {
        TMemTable& table = m_Props.Properties();
        // Editing() short-circuits, so Edit is called only when the record is not already in edit
        // state. An ASSERT in a void function returns from Set alone, which skips the later steps.
        ASSERT_TRUE(table.Editing() || table.Edit()) << table.LastError().toStdString();
        ASSERT_TRUE(table.SetFieldValue(_key, _value)) << table.LastError().toStdString();
        // Until Post succeeds, the value is not committed to the record.
        ASSERT_TRUE(table.Post()) << table.LastError().toStdString();
    }
    // The same with the read/write driver running (values arriving from the module).
    void SetFromModule(const QString& _key, const QVariant& _value)
    {
        // If an assertion inside Set fails, Set returns normally, so the flag is still lowered
        // here.
        m_Props.SetOnReadWriteData(true);
        Set(_key, _value);
        m_Props.SetOnReadWriteData(false);
    }

    // Heap-owned so that its address stays fixed for m_Props, which holds onto it.
    std::unique_ptr<TMemTable> m_Settings;
    TModuleProperties m_Props;
    // One entry per ModuleReset call, holding its followed-events flag.
    std::vector<bool> m_Resets;
    std::vector<std::pair<TMessageType, QString>> m_Messages;
    std::vector<std::pair<int, QString>> m_Captions;
    std::vector<std::pair<bool, bool>> m_Expansion;
    int m_ReadsStored = 0;
};
