/*
 * Answers questions about the chat records by scanning ChatData's lists on every call.
 * Conversations and lines are found by a linear search on id or account_id, and the first match
 * wins. Members come from each conversation's "members" array; the own account id, when known, is
 * left out of titles and skipped in direct chats. Free helpers normalise a line's extension and an
 * Irish or British number so lineFor can match a phone book entry.
 */
#include "chat/chatlookups.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace tellwick::chat {

namespace {

QList<Json> membersOf(const Json &conversation)
{
    QList<Json> out;
    // A missing or non-array "members" gives an empty list, and entries that are not objects are
    // dropped.
    const auto it = conversation.find("members");
    if (it == conversation.end() || !it->is_array())
        return out;
    for (const Json &m : *it) {
        if (m.is_object())
            out.append(m);
    }
    return out;
}

QString nameOrFormer(const Json &record)
{
    const QString name = shownText(record, "name");
    // "Former member" appears only when the name is not a JSON string at all; a string name is
    // returned as shown, even when empty.
    return name.isEmpty() && !json::member(record, "name").is_string() ? QStringLiteral("Former member") : name;
}

} // namespace

const Json *ChatLookups::conversation(const QString &id) const
{
    for (const Json &c : m_data.conversations) {
        if (textOf(c, "id") == id)
            return &c;
    }
    return nullptr;
}

const Json *ChatLookups::line(qint64 accountId) const
{
    for (const Json &l : m_data.lines) {
        if (asInt(json::member(l, "account_id")) == accountId)
            return &l;
    }
    return nullptr;
}

QString ChatLookups::titleFor(const QString &id) const
{
    const Json *c = conversation(id);
    if (!c)
        return QStringLiteral("Chat");
    // An explicit title wins. Otherwise the other members' names are joined, e.g. "Ana, Former
    // member"; with no own account id known, every member is listed.
    const QString title = shownText(*c, "title").trimmed();
    if (!title.isEmpty())
        return title;
    QStringList names;
    for (const Json &m : membersOf(*c)) {
        if (m_data.myAccountId && asInt(json::member(m, "account_id")) == *m_data.myAccountId)
            continue;
        names << nameOrFormer(m);
    }
    return names.isEmpty() ? QStringLiteral("Chat") : names.join(QStringLiteral(", "));
}

QString ChatLookups::nameOf(const Json &accountId) const
{
    const qint64 id = asInt(accountId);
    if (const Json *l = line(id)) {
        const QString name = shownText(*l, "name");
        // A directory line takes precedence over conversation members, and a line without a string
        // name shows as "Line".
        return json::member(*l, "name").is_string() ? name : QStringLiteral("Line");
    }
    for (const Json &c : m_data.conversations) {
        for (const Json &m : membersOf(c)) {
            if (asInt(json::member(m, "account_id")) == id)
                return nameOrFormer(m);
        }
    }
    return QStringLiteral("Former member");
}

QString ChatLookups::kindOf(const QString &id) const
{
    const Json *c = conversation(id);
    const QString kind = c ? textOf(*c, "kind") : QString();
    // A missing or empty kind counts as "direct".
    return kind.isEmpty() ? QStringLiteral("direct") : kind;
}

bool ChatLookups::isMine(const Json &message) const
{
    // Any message with a "_state" member counts as this line's own, before the sender is compared.
    if (message.contains("_state"))
        return true;
    if (!m_data.myAccountId)
        return false;
    return asInt(json::member(message, "sender_account_id")) == *m_data.myAccountId;
}

std::optional<qint64> ChatLookups::otherOf(const QString &id) const
{
    const Json *c = conversation(id);
    // This needs the kind to be exactly "direct", unlike kindOf's default, so a conversation with
    // no kind has no other member here.
    if (!c || textOf(*c, "kind") != u"direct")
        return std::nullopt;
    for (const Json &m : membersOf(*c)) {
        const qint64 account = asInt(json::member(m, "account_id"));
        // Without an own account id, the first member is taken.
        if (!m_data.myAccountId || account != *m_data.myAccountId)
            return account;
    }
    return std::nullopt;
}

int ChatLookups::memberCount(const QString &id) const
{
    const Json *c = conversation(id);
    return c ? int(membersOf(*c).size()) : 0;
}

std::optional<QString> ChatLookups::extensionOf(const std::optional<qint64> &accountId) const
{
    if (!accountId)
        return std::nullopt;
    const Json *l = line(*accountId);
    return l ? lineExtension(*l) : std::nullopt;
}

std::optional<QString> ChatLookups::presenceOf(qint64 accountId) const
{
    const Json *l = line(accountId);
    if (!l || !json::member(*l, "presence").is_string())
        return std::nullopt;
    return textOf(*l, "presence");
}

int ChatLookups::unread() const
{
    qint64 sum = 0;
    for (const Json &c : m_data.conversations)
        sum += asInt(json::member(c, "unread_count"));
    // Summed in 64 bits and then clamped, so an overflowing total gives INT_MAX and a negative one
    // gives 0.
    return int(std::clamp<qint64>(sum, 0, std::numeric_limits<int>::max()));
}

std::optional<qint64> ChatLookups::lineFor(const QString &number) const
{
    QString digits;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    if (digits.isEmpty())
        return std::nullopt;
    // Up to five digits is read as an extension: "ext. 204" becomes "204" and is compared with
    // each line's extension, or its user name when it has none. Longer numbers go through chatE164
    // from the original text and are matched against "mobile".
    if (digits.size() <= 5) {
        for (const Json &l : m_data.lines) {
            if (lineExtension(l) == digits)
                return asInt(json::member(l, "account_id"));
        }
        return std::nullopt;
    }
    const std::optional<QString> e164 = chatE164(number);
    if (!e164)
        return std::nullopt;
    for (const Json &l : m_data.lines) {
        if (textOf(l, "mobile") == *e164)
            return asInt(json::member(l, "account_id"));
    }
    return std::nullopt;
}

std::optional<Json> ChatLookups::openRoomStart(const QDateTime &now) const
{
    // Newest first: an end met before any start means no room is open, and a start three hours old
    // or more by chatAt counts as over.
    for (qsizetype i = m_data.messages.size() - 1; i >= 0; --i) {
        const Json &m = m_data.messages.at(i);
        if (isRoomEnded(m))
            return std::nullopt;
        if (isRoomStarted(m)) {
            if (chatAt(m, now).msecsTo(now) >= 3 * 60 * 60 * 1000)
                return std::nullopt;
            return m;
        }
    }
    return std::nullopt;
}

std::optional<QString> lineExtension(const Json &line)
{
    const QString extension = textOf(line, "extension").trimmed();
    if (!extension.isEmpty())
        return extension;
    const QString username = textOf(line, "username").trimmed();
    if (!username.isEmpty())
        return username;
    return std::nullopt;
}

std::optional<QString> chatE164(const QString &text)
{
    QString n;
    for (const QChar c : text.trimmed()) {
        if (!c.isSpace() && c != u'(' && c != u')' && c != u'.' && c != u'-')
            n.append(c);
    }
    static const QRegularExpression countryStart(QStringLiteral("^(353|44)\\d"));
    // "00" becomes "+", a single leading 0 is read as Irish, and a bare 353 or 44 followed by a
    // digit gets a "+". For example, "01 234 5678" strips to "012345678" and becomes
    // "+35312345678".
    if (n.startsWith(QLatin1String("00")))
        n = u'+' + n.mid(2);
    else if (n.startsWith(u'0'))
        n = QStringLiteral("+353") + n.mid(1);
    else if (countryStart.match(n).hasMatch())
        n = u'+' + n;
    // A letter or any other sign left in the text fails this match.
    static const QRegularExpression e164(QStringLiteral("^\\+(353|44)[0-9]{7,11}$"));
    if (!e164.match(n).hasMatch())
        return std::nullopt;
    return n;
}

} // namespace tellwick::chat
