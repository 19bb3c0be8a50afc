// The edit dialogs of the line settings against the reference line service:
// the question before the forward number goes and what each answer sends,
// the staff dialog's buttons, the own mobile number, a dialog that stays
// open with the service's reason, one write at a time, and a reply that
// arrives after its dialog was closed.

#include "settingsrig.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

QByteArray withoutCredentials(SeedJson body)
{
    body.erase("username");
    body.erase("domain");
    return QByteArray::fromStdString(body.dump());
}

// A rig with the transfer settings read, as the screen has them.
struct EditorRig : SettingsRig {
    explicit EditorRig(const TestCa &ca, const SeedJson &seed = recordingSeed()) : SettingsRig(ca, seed)
    {
        wait(transfer().loadTransfer());
        if (!transfer().transferLoaded())
            qFatal("the transfer settings did not load");
    }

    // The bodies sent to `path`, without credentials.
    QList<QByteArray> sent(const QString &path)
    {
        QList<QByteArray> out;
        for (const SeedJson &body : received(path))
            out << withoutCredentials(body);
        return out;
    }

    // Waits for the dialog's write to be answered.
    bool settled(const EditDialog &dialog)
    {
        return QTest::qWaitFor([&] { return !dialog.saving(); }, 15000);
    }
};

} // namespace

class TestSettingsEditors : public QObject
{
    Q_OBJECT
    TestCa m_ca;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_ca.make()); }

    // Removing a forward number that is set is asked about first; only
    // "Remove" sends it, and only while the dialog is still open.
    void forwardNumber_data()
    {
        QTest::addColumn<QString>("typed");  // the field's text when saved; "<clear>" presses "Clear"
        QTest::addColumn<QString>("answer"); // "", "remove", "keep", "closed first"
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QByteArray>("sent"); // "" when nothing is sent
        QTest::addColumn<bool>("openAfter");
        QTest::addColumn<QString>("error");

        QTest::newRow("new number") << " 087 222 3333 "
                                    << "" << false << QByteArray(R"({"forward_phone":"087 222 3333"})") << false << "";
        QTest::newRow("clear, removed") << "<clear>"
                                        << "remove" << true << QByteArray(R"({"forward_phone":null})") << false << "";
        QTest::newRow("empty field, removed")
            << "  "
            << "remove" << true << QByteArray(R"({"forward_phone":""})") << false << "";
        QTest::newRow("clear, kept") << "<clear>"
                                     << "keep" << true << QByteArray() << true << "";
        QTest::newRow("closed while asked") << "<clear>"
                                            << "closed first" << true << QByteArray() << false << "";
        QTest::newRow("refused with a sentence") << "12"
                                                 << "" << false << QByteArray(R"({"forward_phone":"12"})") << true
                                                 << "That is not an Irish number or a three-digit extension.";
    }
    void forwardNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(bool, asked);
        QFETCH(QByteArray, sent);
        QFETCH(bool, openAfter);
        QFETCH(QString, error);

        EditorRig rig(m_ca);
        ForwardEditor &editor = *rig.settings->forwardEditor();
        editor.open();
        QCOMPARE(editor.number()->text(), QStringLiteral("087 123 4567"));
        QVERIFY(editor.canClear());
        if (typed == u"<clear>") {
            editor.clear();
        } else {
            editor.number()->setText(typed);
            editor.save();
        }
        QCOMPARE(editor.confirming(), asked);
        if (asked) {
            QCOMPARE(editor.confirmText(),
                     QStringLiteral("Aoife will still put callers through to the 2 people on your staff list. Anyone "
                                    "who asks for someone else will be offered a message."));
            if (answer == u"closed first")
                editor.cancel();
            editor.answerClear(answer == u"remove" || answer == u"closed first");
        }
        QVERIFY(rig.settled(editor));

        QCOMPARE(editor.isOpen(), openAfter);
        QCOMPARE(editor.errorText(), error);
        const QList<QByteArray> bodies = rig.sent(QStringLiteral("/line/forward"));
        QCOMPARE(bodies, sent.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{sent});
        // An accepted write reads the settings again.
        QCOMPARE(rig.received(QStringLiteral("/line/transfer")).size(), !sent.isEmpty() && !openAfter ? 2 : 1);
    }

    // The staff dialog: its heading and buttons for a new, an active and a
    // removed entry, and what each button sends.
    void staff_data()
    {
        QTest::addColumn<int>("index"); // -1 adds
        QTest::addColumn<QString>("heading");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<bool>("restorable");
        QTest::addColumn<QString>("button"); // "save", "remove", "put back"
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("sent");

        QTest::newRow("add")
            << -1 << "Add a person" << false << false << "save"
            << "/line/staff"
            << QByteArray(R"({"name":"Nora Quinn","title":null,"transfer_phone":null,"transfer_extension":"204"})");
        QTest::newRow("edit active")
            << 0 << "Edit Rosa Flynn" << true << false << "save"
            << "/line/staff/1"
            << QByteArray(R"({"name":"Nora Quinn","title":null,"transfer_phone":null,"transfer_extension":"204"})");
        QTest::newRow("remove active") << 1 << "Edit Ciarán Walsh" << true << false << "remove"
                                       << "/line/staff/2/remove" << QByteArray("{}");
        QTest::newRow("put back removed") << 2 << "Edit Maeve Byrne" << false << true << "put back"
                                          << "/line/staff/3" << QByteArray(R"({"is_active":true})");
        QTest::newRow("no remove for a removed entry") << 2 << "Edit Maeve Byrne" << false << true << "remove"
                                                       << "/line/staff/3/remove" << QByteArray();
    }
    void staff()
    {
        QFETCH(int, index);
        QFETCH(QString, heading);
        QFETCH(bool, removable);
        QFETCH(bool, restorable);
        QFETCH(QString, button);
        QFETCH(QString, path);
        QFETCH(QByteArray, sent);

        EditorRig rig(m_ca);
        StaffEditor &editor = *rig.settings->staffEditor();
        editor.open(index);
        QCOMPARE(editor.heading(), heading);
        QCOMPARE(editor.removable(), removable);
        QCOMPARE(editor.restorable(), restorable);
        if (button == u"save") {
            editor.name()->setText(QStringLiteral(" Nora Quinn "));
            editor.title()->setText(QStringLiteral("  "));
            editor.phone()->clear();
            editor.extension()->setText(QStringLiteral("204"));
            editor.save();
        } else if (button == u"remove") {
            editor.remove();
        } else {
            editor.putBack();
        }
        QVERIFY(rig.settled(editor));
        QCOMPARE(rig.sent(path), sent.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{sent});
        QCOMPARE(editor.isOpen(), sent.isEmpty());
        QVERIFY(!editor.error());
    }

    // A blank name sends nothing and says why; the dialog stays open and
    // its buttons work again.
    void blankName()
    {
        EditorRig rig(m_ca);
        StaffEditor &editor = *rig.settings->staffEditor();
        editor.open(-1);
        editor.name()->setText(QStringLiteral("   "));
        editor.extension()->setText(QStringLiteral("204"));
        editor.save();
        QVERIFY(rig.settled(editor));
        QVERIFY(editor.isOpen());
        QCOMPARE(editor.errorText(), QStringLiteral("Enter the person's name."));
        QVERIFY(rig.sent(QStringLiteral("/line/staff")).isEmpty());
    }

    // One write at a time: buttons pressed while one is in flight send
    // nothing more.
    void oneWriteAtATime()
    {
        EditorRig rig(m_ca);
        ForwardEditor &editor = *rig.settings->forwardEditor();
        editor.open();
        editor.number()->setText(QStringLiteral("087 222 3333"));
        editor.save();
        QVERIFY(editor.saving());
        QCOMPARE(editor.saveLabel(), QStringLiteral("Saving..."));
        editor.number()->setText(QStringLiteral("087 999 0000"));
        editor.save();
        editor.clear();
        QVERIFY(rig.settled(editor));
        QCOMPARE(rig.sent(QStringLiteral("/line/forward")).size(), 1);
        QCOMPARE(rig.transfer().forwardPhoneText(), QStringLiteral("087 222 3333"));
    }

    // A dialog closed while its write was in flight shows nothing of the
    // reply, and opens afresh.
    void replyAfterClose()
    {
        EditorRig rig(m_ca);
        ForwardEditor &editor = *rig.settings->forwardEditor();
        editor.open();
        editor.number()->setText(QStringLiteral("12"));
        editor.save();
        editor.cancel();
        QVERIFY(rig.service.waitForLog(QStringLiteral("/line/forward")));
        QTest::qWait(300);
        QVERIFY(!editor.isOpen());
        QVERIFY(!editor.error());
        editor.open();
        QVERIFY(!editor.error());
        QVERIFY(!editor.saving());
    }

    // The own mobile number: saved, refused as a code, and no longer shared.
    void mobile_data()
    {
        QTest::addColumn<QString>("button"); // "save" or "stop"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");

        QTest::newRow("saved") << "save"
                               << " 087 555 0199 "
                               << ""
                               << "087 555 0199";
        QTest::newRow("not a number") << "save"
                                      << "12"
                                      << "Enter an Irish or UK number, like 087 123 4567."
                                      << "087 555 0101";
        QTest::newRow("stop sharing") << "stop"
                                      << ""
                                      << ""
                                      << "Not shared";
    }
    void mobile()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(QString, shown);

        EditorRig rig(m_ca);
        rig.wait(rig.settings->loadAnswerMode());
        MobileEditor &editor = *rig.settings->mobileEditor();
        editor.open();
        QCOMPARE(editor.mobile()->text(), QStringLiteral("087 555 0101"));
        QVERIFY(editor.canStopSharing());
        if (button == u"save") {
            editor.mobile()->setText(typed);
            editor.save();
        } else {
            editor.stopSharing();
        }
        QVERIFY(rig.settled(editor));
        QCOMPARE(editor.errorText(), error);
        QCOMPARE(editor.isOpen(), !error.isEmpty());
        QCOMPARE(rig.settings->myMobileText(), shown);
    }
};

QTEST_MAIN(TestSettingsEditors)
#include "tst_settingseditors.moc"
