#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

// The selected tab (0 Keypad, 1 Contacts, 2 Recents, 3 Chat, 4 Messages,
// 5 Settings), the in-call keypad and the wide layout's missed-only filter.
class Navigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(bool inCallKeypad READ inCallKeypad NOTIFY changed)
    Q_PROPERTY(bool missedOnly READ missedOnly NOTIFY changed)
public:
    enum Tab { Keypad = 0, Contacts = 1, Recents = 2, Chat = 3, Messages = 4, Settings = 5 };
    Q_ENUM(Tab)

    explicit Navigation(QObject *parent = nullptr) : QObject(parent) {}

    int tab() const { return m_tab; }
    void setTab(int tab)
    {
        if (tab == m_tab || tab < Keypad || tab > Settings)
            return;
        m_tab = tab;
        Q_EMIT changed();
    }
    bool inCallKeypad() const { return m_inCallKeypad; }
    bool missedOnly() const { return m_missedOnly; }

Q_SIGNALS:
    void changed();

private:
    int m_tab = Keypad;
    bool m_inCallKeypad = false;
    bool m_missedOnly = false;
};

} // namespace tellwick
