#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tellwick {

class AgentMessages;
class CallHistory;
class ChatState;
class PhoneBook;
class RoomStatus;

// The selected tab (0 Keypad, 1 Contacts, 2 Recents, 3 Chat, 4 Messages,
// 5 Settings) and the counts on the tabs.
class Navigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    // Bumped whenever a count behind badgeFor() may have changed.
    Q_PROPERTY(int badgeRevision READ badgeRevision NOTIFY badgesChanged)
public:
    enum Tab { Keypad = 0, Contacts = 1, Recents = 2, Chat = 3, Messages = 4, Settings = 5 };
    Q_ENUM(Tab)

    // The counts behind the badges, by tab.
    using BadgeSource = std::function<int(int tab)>;

    // The screens a tab change wakes and whose counts the badges show.
    struct Parts {
        PhoneBook *phoneBook = nullptr;
        CallHistory *history = nullptr;
        ChatState *chat = nullptr;
        AgentMessages *messages = nullptr;
        RoomStatus *rooms = nullptr;
    };

    // Without parts, tab changes have no side effects and no tab has a count.
    explicit Navigation(QObject *parent = nullptr) : QObject(parent) {}
    explicit Navigation(const Parts &parts, QObject *parent = nullptr);

    int tab() const { return m_tab; }
    // Sets the tab directly, without the side effects of selectTab().
    void setTab(int tab);
    int badgeRevision() const { return m_badgeRevision; }

    // Makes a tab current, closing the contact editor when leaving Contacts,
    // clearing the missed calls on Recents and waking the screens that load
    // on demand. Selecting the current tab again runs the same steps.
    Q_INVOKABLE void selectTab(int tab);
    // The count shown on a tab, 0 for none.
    Q_INVOKABLE int badgeFor(int tab) const;
    // Replaces where the counts come from (the chat's unread count arrives
    // with the chat).
    void setBadgeSource(BadgeSource source);

Q_SIGNALS:
    void changed();
    void badgesChanged();

private Q_SLOTS:
    void countsChanged();

private:
    int partsBadge(int tab) const;

    Parts m_parts;
    BadgeSource m_badges;
    int m_tab = Keypad;
    int m_badgeRevision = 0;
};

} // namespace tellwick
