// The forward number, the staff list and the own mobile number against the
// reference line service: what each write sends, the settings read again
// after it, the messages of a refusal, and the question before the forward
// number is removed.

#include "settingsrig.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

// Texts a write returns when the service refuses by code and when it cannot be reached; both say
// nothing changed.
const QString Refused = QStringLiteral("The server refused that change. Nothing changed.");
const QString NotReached = QStringLiteral("Could not reach the server. Nothing changed.");

using Write = std::function<QCoro::Task<std::optional<QString>>(TransferSettings &)>;

// One write of the transfer settings and what comes of it.
struct WriteCase {
    // Used as the QTest row name in write_data.
    const char *name;
    // "signed out" clears the rig's password and "unreachable" stops the service, both after the
    // settings were loaded and before the write.
    const char *failure; // "", "signed out" or "unreachable"
    Write write;
    // std::nullopt means the service took the write; otherwise it is the text shown to the user.
    std::optional<QString> result;
    const char *path; // where the write goes
    const char *sent; // the body sent there, without credentials; "" when nothing is sent
};

// write_data runs these cases in array order by index, each on a fresh rig, so no case sees
// another's changes.
const WriteCase writeCases[] = {
    {"forward number", "", [](TransferSettings &t) { return t.saveForward(QStringLiteral("087 222 3333")); },
     std::nullopt, "/line/forward", R"({"forward_phone":"087 222 3333"})"},
    {"forward number removed", "", [](TransferSettings &t) { return t.saveForward(std::nullopt); }, std::nullopt,
     "/line/forward", R"({"forward_phone":null})"},
    {"forward refused with a sentence", "", [](TransferSettings &t) { return t.saveForward(QStringLiteral("12")); },
     QStringLiteral("That is not an Irish number or a three-digit extension."), "/line/forward",
                    R"({"forward_phone":"12"})"},
     {"person added, blanks as null", "",
      [](TransferSettings &t) {
          // The staff fields go in the order name, title, phone, extension. Each is trimmed and a
          // blank one is sent as null, so " 204 " becomes "204" and the spaces-only title becomes
          // null.
          return t.saveStaff(
              std::nullopt, {QStringLiteral(" Nora Quinn "), QStringLiteral("  "), QString(), QStringLiteral(" 204 ")});
      },
      std::nullopt, "/line/staff",
      R"({"name":"Nora Quinn","title":null,"transfer_phone":null,"transfer_extension":"204"})"},
     {"blank name sends nothing", "",
      [](TransferSettings &t) {
          // A blank name is refused before any request, so /line/staff receives nothing and no
          // reload follows.
          return t.saveStaff(std::nullopt, {QStringLiteral("   "), QStringLiteral("Dr"), QString(), QString()});
      },
      QStringLiteral("Enter the person's name."), "/line/staff", ""},
      {"person edited", "",
       [](TransferSettings &t) {
           // An id puts the write on that entry's own path instead of the add path.
           return t.saveStaff(QStringLiteral("2"), {QStringLiteral("Ciarán Walsh"), QStringLiteral("Mr"), QStringLiteral("087 765 4321"), QString()});
       },
       std::nullopt, "/line/staff/2",
       R"({"name":"Ciarán Walsh","title":"Mr","transfer_phone":"087 765 4321","transfer_extension":null})"},
      {"person removed", "", [](TransferSettings &t) { return t.removeStaff(QStringLiteral("1")); }, std::nullopt,
       "/line/staff/1/remove", "{}"},
      {"person put back", "", [](TransferSettings &t) { return t.putBackStaff(QStringLiteral("3")); }, std::nullopt,
       "/line/staff/3", R"({"is_active":true})"},
      {"refused with a code", "", [](TransferSettings &t) { return t.removeStaff(QStringLiteral("999")); }, Refused,
       "/line/staff/999/remove", "{}"},
      {"not signed in", "signed out", [](TransferSettings &t) { return t.saveForward(std::nullopt); },
       QStringLiteral("Sign in to this line first."), "/line/forward", ""},
       {"unreachable", "unreachable", [](TransferSettings &t) { return t.saveForward(std::nullopt); }, NotReached,
        "/line/forward", ""},
};

// Drops the credential members so a body compares on its settings alone.
QByteArray withoutCredentials(SeedJson body)
{
    body.erase("username");
    body.erase("domain");
    return QByteArray::fromStdString(body.dump());
}

// The staff list as the service holds it, read afresh.
SeedJson staffOf(SettingsRig &rig)
{
    // Copies the loaded staff entries into a JSON array so two lists can be compared with
    // QCOMPARE.
    SeedJson staff = SeedJson::array();
    for (const json::Json &entry : rig.transfer().staff())
        staff.push_back(entry);
    return staff;
}

} // namespace

class TestTransferSettings : public QObject
{
    Q_OBJECT
    TestCa m_ca;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_ca.make()); }

    void load()
    {
        SettingsRig rig(m_ca, recordingSeed());
        TransferSettings &transfer = rig.transfer();
        rig.wait(transfer.loadTransfer());
        QVERIFY(transfer.transferLoaded());
        QVERIFY(!transfer.transferError());
        QCOMPARE(transfer.forwardPhoneText(), QStringLiteral("087 123 4567"));
        QCOMPARE(transfer.agentName().value_or(QString()), QStringLiteral("Aoife"));
        // The seed has three staff entries, two of them active.
        QCOMPARE(transfer.staff().size(), size_t(3));
        QCOMPARE(TransferSettings::staffId(transfer.staff().at(0)), QStringLiteral("1"));
        QCOMPARE(transfer.activeStaffCount(), 2);
        QCOMPARE(transfer.staffNote(),
                 QStringLiteral("Callers ask Aoife for these people by name, and are put "
                                                      "through to that extension or number."));

        // A failed reload keeps what was loaded and says why.
        rig.service.stop();
        // With the service stopped the reload fails, yet the list loaded earlier stays and the
        // load still counts as done.
        rig.wait(transfer.loadTransfer());
        QVERIFY(transfer.transferLoaded());
        QCOMPARE(transfer.transferErrorText(), QStringLiteral("Could not reach the server. Tap to try again."));
        QCOMPARE(transfer.staff().size(), size_t(3));
    }

    // Replies the service should not send: only the object entries of the
    // staff list count, and a refusal of another status has its own text.
    void oddReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("staff");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("note");

        const QString theAgent = QStringLiteral("Callers ask the agent for these people by name, and are put "
                                                "through to that extension or number.");
        // A null staff list and an empty agent name fall back to the note naming "the agent".
        QTest::newRow("staff null, agent name empty")
            << 200 << QByteArray(R"({"forward_phone":null,"agent_name":"","staff":null})") << 0 << "" << theAgent;
        // Only the two object entries count, including the one whose id is a number; the number,
        // text, null and list entries are skipped.
        QTest::newRow("staff with odd entries")
            << 200 << QByteArray(R"({"staff":[{"id":"a","name":"Ann"},7,"x",null,[1],{"id":9,"name":"Bo"}]})") << 2
            << "" << theAgent;
        // Members of the wrong kind are treated as absent, not as errors.
        QTest::newRow("members of the wrong kind")
            << 200 << QByteArray(R"({"forward_phone":5,"agent_name":{"a":1},"staff":{"id":1}})") << 0 << "" << theAgent;
        // A 500 with a non-JSON body leaves nothing loaded and shows its own error text.
        QTest::newRow("server error") << 500 << QByteArray("<html>") << 0
                                      << "Could not load these settings. Tap to try again." << theAgent;
    }
    void oddReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, staff);
        QFETCH(QString, error);
        QFETCH(QString, note);

        SeedJson seed = recordingSeed();
        seed["scripted"] = SeedJson::array({{{"path", "/line/transfer"},
                                             {"status", status},
                                             {"content_type", "application/json"},
                                             {"body", body.toStdString()}}});
        SettingsRig rig(m_ca, seed);
        rig.wait(rig.transfer().loadTransfer());
        // The load counts as done exactly when no error text is expected.
        QCOMPARE(rig.transfer().transferLoaded(), error.isEmpty());
        QCOMPARE(rig.transfer().transferErrorText(), error);
        QVERIFY(!rig.transfer().noAgent());
        QCOMPARE(int(rig.transfer().staff().size()), staff);
        QVERIFY(!rig.transfer().forwardPhone());
        QCOMPARE(rig.transfer().staffNote(), note);
    }

    void write_data()
    {
        QTest::addColumn<int>("index");
        int index = 0;
        for (const WriteCase &c : writeCases)
            QTest::newRow(c.name) << index++;
    }
    void write()
    {
        QFETCH(int, index);
        const WriteCase &c = writeCases[index];
        SettingsRig rig(m_ca, recordingSeed());
        TransferSettings &transfer = rig.transfer();
        rig.wait(transfer.loadTransfer());
        const QString failure = QString::fromLatin1(c.failure);
        if (failure == u"signed out")
            rig.password.clear();
        if (failure == u"unreachable")
            rig.service.stop();
        // The reload count is taken before the write, because the earlier load already reached
        // /line/transfer. Failure rows return before it is used.
        const qsizetype reloadsBefore = failure.isEmpty() ? rig.received(QStringLiteral("/line/transfer")).size() : 0;

        const std::optional<QString> result = rig.wait(c.write(transfer));
        QCOMPARE(result, c.result);
        // Failure rows check only the returned text, since the service never sees the write.
        if (!failure.isEmpty())
            return;

        const QList<SeedJson> sent = rig.received(QString::fromLatin1(c.path));
        // `!*c.sent` is true only for an empty body, whose first character is the terminating
        // zero.
        if (!*c.sent) {
            QVERIFY(sent.isEmpty());
        } else {
            QCOMPARE(sent.size(), 1);
            QCOMPARE(withoutCredentials(sent.first()), QByteArray(c.sent));
        }
        // Only a write the service took reads the settings again, and what
        // is shown is then what the service holds.
        const qsizetype reloads = rig.received(QStringLiteral("/line/transfer")).size() - reloadsBefore;
        // A write the service took reloads exactly once; a refused or locally rejected one does
        // not reload.
        QCOMPARE(reloads, qsizetype(result ? 0 : 1));
        if (!result) {
            // A second TransferSettings on the same API reads what the service now holds, and that
            // must match the reloaded list and forward number.
            TransferSettings fresh(*rig.api, [] { return true; });
            rig.wait(fresh.loadTransfer());
            QCOMPARE(staffOf(rig), [&] {
                SeedJson staff = SeedJson::array();
                for (const json::Json &entry : fresh.staff())
                    staff.push_back(entry);
                return staff;
            }());
            QCOMPARE(transfer.forwardPhone(), fresh.forwardPhone());
        }
    }

    // The question before the forward number goes, by the staff who can
    // still be reached and the agent's name.
    void clearForward_data()
    {
        QTest::addColumn<QByteArray>("staff");
        QTest::addColumn<QByteArray>("agent");
        QTest::addColumn<QString>("text");

        // An entry with is_active false counts as removed.
        const QByteArray removed = R"({"id":9,"name":"Gone","is_active":false})";
        // The text depends on how many entries can still be reached: none, one ("the person") or
        // several ("the N people"). An empty or null agent name becomes "The agent".
        QTest::newRow("nobody on the list")
            << QByteArray("[]") << QByteArray(R"("Aoife")")
            << "Aoife will not be able to put any caller through to a person. Callers will be offered a message "
               "instead.";
        QTest::newRow("only removed entries, no agent name")
            << "[" + removed + "]" << QByteArray("null")
            << "The agent will not be able to put any caller through to a person. Callers will be offered a message "
               "instead.";
        QTest::newRow("one active")
            << "[" + removed + R"(,{"id":1,"name":"Rosa","is_active":true}])" << QByteArray(R"("")")
            << "The agent will still put callers through to the person on your staff list. Anyone who asks for "
               "someone else will be offered a message.";
        // The entry without is_active counts as active, giving three.
        QTest::newRow("three active, one without is_active, one removed")
            << "[" + removed
                + R"(,{"id":1,"name":"A","is_active":true},{"id":2,"name":"B"},{"id":3,"name":"C","is_active":true}])"
            << QByteArray(R"("Aoife")")
            << "Aoife will still put callers through to the 3 people on your staff list. Anyone who asks for someone "
               "else will be offered a message.";
    }
    void clearForward()
    {
        QFETCH(QByteArray, staff);
        QFETCH(QByteArray, agent);
        QFETCH(QString, text);

        SeedJson seed = recordingSeed();
        seed["business"]["staff"] = SeedJson::parse(staff.toStdString());
        seed["business"]["agent_name"] = SeedJson::parse(agent.toStdString());
        SettingsRig rig(m_ca, seed);
        TransferSettings &transfer = rig.transfer();
        rig.wait(transfer.loadTransfer());

        QCOMPARE(transfer.clearForwardText(), text);
        // Clearing asks first for std::nullopt or an empty text while a forward number is set, but
        // not when a new number is given.
        QVERIFY(transfer.clearNeedsConfirmation(std::nullopt));
        QVERIFY(transfer.clearNeedsConfirmation(QString()));
        QVERIFY(!transfer.clearNeedsConfirmation(QStringLiteral("087 222 3333")));

        // With no forward number there is nothing to confirm.
        QVERIFY(!rig.wait(transfer.saveForward(std::nullopt)));
        QVERIFY(!transfer.forwardPhone());
        QVERIFY(!transfer.clearNeedsConfirmation(std::nullopt));
    }

    void ownMobile_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("shown");

        // Each row names the user, any failure, the typed mobile, the expected result text, and
        // the mobile text shown afterwards.
        QTest::newRow("saved") << "1001"
                               << ""
                               << " 086 111 2222 "
                               << ""
                               << "086 111 2222";
        QTest::newRow("stop sharing") << "1001"
                                      << ""
                                      << ""
                                      << ""
                                      << "Not shared";
        QTest::newRow("bad number") << "1001"
                                    << ""
                                    << "12"
                                    << "Enter an Irish or UK number, like 087 123 4567."
                                    << "087 555 0101";
        // User 1003's service lacks the feature, so it shows "Not shared" both before and after
        // the refused write.
        QTest::newRow("service without the feature") << "1003"
                                                     << ""
                                                     << "086 111 2222"
                                                     << "This needs a server update that is not live yet."
                                                     << "Not shared";
        QTest::newRow("not signed in") << "1001"
                                       << "signed out"
                                       << "086 111 2222"
                                       << "Sign in first."
                                       << "087 555 0101";
        QTest::newRow("unreachable") << "1001"
                                     << "unreachable"
                                     << "086 111 2222"
                                     << "Could not reach the server. Try again."
                                     << "087 555 0101";
    }
    void ownMobile()
    {
        QFETCH(QString, user);
        QFETCH(QString, failure);
        QFETCH(QString, mobile);
        QFETCH(QString, result);
        QFETCH(QString, shown);

        // The third argument picks the signed-in user; 1003 needs its own password.
        SettingsRig rig(m_ca, recordingSeed(), user);
        if (user == u"1003")
            rig.password = QStringLiteral("rig-1003-Pw");
        // The status is read first, so the shown mobile starts as the one held by the service.
        rig.wait(rig.settings->loadAnswerMode());
        if (failure == u"signed out")
            rig.password.clear();
        if (failure == u"unreachable")
            rig.service.stop();

        // value_or turns a successful save into an empty text, matching the rows with no result
        // message.
        QCOMPARE(rig.wait(rig.settings->saveMyMobile(mobile)).value_or(QString()), result);
        QCOMPARE(rig.settings->myMobileText(), shown);
    }
};

QTEST_MAIN(TestTransferSettings)
#include "tst_transfersettings.moc"
