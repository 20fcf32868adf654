#pragma once

#include "ui/captions.h"
#include "ui/fieldbinder.h"

#include <QHash>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class TdmMain;
class TLocalizedText;
class TMemTable;

// A page of editors bound to the module's properties. Every editor is enabled only while the
// module has not locked its property, read-only below the access level its property needs, and
// further enabled or shown by the page's own rules, which follow the values on every change.
class TPropertyPage : public QWidget
{
    Q_OBJECT
public:
    TPropertyPage(TdmMain& _dmMain, QWidget* _parent = nullptr);

    TFieldBinder& Binder() { return *m_Binder; }
    // Messages of the editors and rules go over the main window.
    void SetMessageHandler(TFieldBinder::TMessageFunction _handler);
    void SetAccessLevel(int _level);
    int AccessLevel() const { return m_AccessLevel; }

    // Re-applies the rules to every editor, with the marks of the edited ones.
    void ApplyRules();
    // The name a message gives the field: its label, with its channel where it has one.
    QString FieldCaption(const QString& _key) const;
    // The editor where the user changes a module property (the property's own, or the one of
    // its derived form), or nullptr.
    QWidget* EditorOfProperty(const QString& _key) const;
    QLabel* LabelOf(const QString& _key) const;
    // The notice in place of the editors while the record holds no configuration.
    QLabel* NothingReadNotice() const { return m_NothingRead; }
    void Localize();

protected:
    struct TRule
    {
        bool Enabled = true;
        bool Visible = true;
    };

    // The page's rule for one editor.
    virtual TRule RuleOf(const QString& _key) const
    {
        static_cast<void>(_key);
        return {};
    }
    // Rules beyond single editors (groups, ranges).
    virtual void ApplyPageRules() { }
    virtual void LocalizePage() { }

    void ShowMessage(TMessageType _type, const QString& _text) const;
    QString Value(const QString& _key) const;
    int IntValue(const QString& _key) const;

    // The editor the property's declaration asks for, with its lookup and tip.
    QWidget* AddEditor(QFormLayout* _form, const QString& _key, const TLocalizedText& _label);
    QLineEdit* AddLine(QFormLayout* _form, const QString& _key, const TLocalizedText& _label,
        TFieldBinder::TCheckFunction _check = {});
    QComboBox* AddCombo(QFormLayout* _form, const QString& _key, const TLocalizedText& _label);
    QCheckBox* AddCheck(QFormLayout* _form, const QString& _key, const TLocalizedText& _label);
    QGroupBox* AddGroup(const TLocalizedText& _title, QFormLayout** _form, const QString& _arg = QString());

    void SetRowVisible(const QString& _key, bool _visible);
    // Puts the page's editors into a scrolling area under the notice that nothing was read yet.
    void PlaceContent(QWidget* _content);

    TdmMain& m_DmMain;
    TFieldBinder* m_Binder;
    TCaptions m_Captions;

private:
    void Register(QWidget* _editor, QFormLayout* _form, QLabel* _label, const QString& _key);
    void ApplyMarks();

    struct TRow
    {
        QFormLayout* Form = nullptr;
        QWidget* Editor = nullptr;
        QLabel* Label = nullptr;
    };
    QHash<QString, TRow> m_Rows;
    TFieldBinder::TMessageFunction m_ShowMessage;
    QLabel* m_NothingRead = nullptr;
    QWidget* m_Content = nullptr;
    int m_AccessLevel = 0;
    bool m_Applying = false;
};
