#pragma once

#include <QPointer>
#include <QString>

#include <vector>

class QObject;
class TLocalizedText;

// The captions and hints of a window's widgets and actions by text constant, so that a language
// change relabels them all: labels, group boxes, buttons, check boxes and actions.
class TCaptions
{
public:
    // _arg fills a "%1" of the text.
    void Add(QObject* _object, const TLocalizedText& _text, const QString& _arg = QString());
    void AddTip(QObject* _object, const TLocalizedText& _tip, const QString& _arg = QString());
    // Puts every caption and hint into the language in use.
    void Localize() const;

private:
    struct TEntry
    {
        QPointer<QObject> Object;
        const TLocalizedText* Text;
        QString Arg;
        bool Tip;
    };
    static void Apply(const TEntry& _entry);

    std::vector<TEntry> m_Entries;
};
