#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tellwick {

class DialerPageState;

// The selected tab (0 Keypad, 1 Contacts, 2 Recents, 3 Chat, 4 Messages,
// 5 Settings), the in-call keypad, the wide layout's missed-only filter and
// the counts on the tabs.
class Navigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(bool inCallKeypad READ inCallKeypad WRITE setInCallKeypad NOTIFY changed)
    Q_PROPERTY(bool missedOnly READ missedOnly NOTIFY changed)
    // Bumped whenever a count behind badgeFor() may have changed.
    Q_PROPERTY(int badgeRevision READ badgeRevision NOTIFY badgesChanged)
public:
    enum Tab { Keypad = 0, Contacts = 1, Recents = 2, Chat = 3, Messages = 4, Settings = 5 };
    Q_ENUM(Tab)

    // The counts behind the badges, by tab.
    using BadgeSource = std::function<int(int tab)>;

    // Without a root, tab changes have no side effects and no tab has a count.
    explicit Navigation(DialerPageState *root = nullptr, QObject *parent = nullptr);

    int tab() const { return m_tab; }
    // Sets the tab directly, without the side effects of selectTab().
    void setTab(int tab);
    bool inCallKeypad() const { return m_inCallKeypad; }
    void setInCallKeypad(bool shown);
    bool missedOnly() const { return m_missedOnly; }
    int badgeRevision() const { return m_badgeRevision; }

    // Makes a tab current, closing the contact editor when leaving Contacts,
    // clearing the missed calls on Recents and waking the screens that load
    // on demand. Selecting the current tab again runs the same steps.
    Q_INVOKABLE void selectTab(int tab);
    // The count shown on a tab, 0 for none.
    Q_INVOKABLE int badgeFor(int tab) const;
    // A badge's text: the count below 100, else "99+".
    Q_INVOKABLE static QString badgeText(int count);
    // Replaces where the counts come from (the chat's unread count arrives
    // with the chat).
    void setBadgeSource(BadgeSource source);
    // Starts following the root's counts; called once the root has built
    // every part.
    void followCounts();

Q_SIGNALS:
    void changed();
    void badgesChanged();

private Q_SLOTS:
    void countsChanged();

private:
    int rootBadge(int tab) const;

    DialerPageState *m_root = nullptr;
    BadgeSource m_badges;
    int m_tab = Keypad;
    bool m_inCallKeypad = false;
    bool m_missedOnly = false;
    int m_badgeRevision = 0;
};

} // namespace tellwick
