// The business brand against the reference line service: restored from the
// store at start, taken from the line status, its logo downloaded within the
// size limit, and nothing fetched for a brand that did not change.

#include "settingsrig.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

// ExactLogo is exactly MaxLogoBytes long and OverLogo one byte longer, so the logoDownload rows
// show that a body at the limit is taken and one byte past it is refused. OldLogo is the logo held
// before a download, so a refused or failed download can be seen to leave it in place.
const QByteArray ExactLogo(BusinessBrand::MaxLogoBytes, 'L');
const QByteArray OverLogo(BusinessBrand::MaxLogoBytes + 1, 'L');
const QByteArray OldLogo("old logo");

// Builds one scripted reply for the service: a GET on `path` answered with `status` and `body` as
// a PNG. The body travels Base64-encoded inside the seed JSON.
SeedJson logoReply(const char *path, int status, const QByteArray &body)
{
    return {{"method", "GET"},
            {"path", path},
            {"status", status},
            {"content_type", "image/png"},
            {"body_base64", body.toBase64().toStdString()}};
}

// The standard seed, whose brand's logo is `logo` on the service itself.
SeedJson brandSeed(const char *logo = "/logo/exact")
{
    // The "{host}" text is expected to come back as the service's own host, because
    // brandFromStatus compares the taken brand with seedBrand(rig.service.host()).
    SeedJson seed = recordingSeed();
    seed["business"]["brand"]["logo_url"] = std::string("https://{host}") + logo;
    // Replaces any scripted replies with four logo paths: one at the size limit, one a byte over,
    // a 404 with an empty body, and one that stalls. The stalled one never answers while the
    // service runs, and oneDownloadAtATime relies on that. brandChangesDuringADownload appends a
    // fifth entry to this array.
    seed["scripted"] = SeedJson::array({logoReply("/logo/exact", 200, ExactLogo),
                                        logoReply("/logo/over", 200, OverLogo),
                                        logoReply("/logo/gone", 404, {}),
                                        {{"method", "GET"}, {"path", "/logo/stall"}, {"stall", true}}});
    return seed;
}

// The seed's brand as it is stored, with its logo on `host`.
BusinessBrand::Record seedBrand(const QString &host)
{
    // The members are name, logo address, accent, background and updated-at. This must equal what
    // the status brand becomes once taken: unchangedBrand and newLogoAddress store it to stand for
    // an already-known brand.
    return {QStringLiteral("Harbour Dental"),
        QStringLiteral("https://") + host
                       + QStringLiteral("/logo/exact"),
                                        QStringLiteral("#0F766E"),
                                                       QStringLiteral("mist"), QStringLiteral("2026-11-02T09:30:00Z")};
}

// QVERIFY failing here only returns from this helper, so the calling test goes on; its later
// checks then fail on the missing value.
void store(SettingsRig &rig, const char *key, const QString &text)
{
    QVERIFY(rig.wait(rig.store->setString(QString::fromLatin1(key), text)));
}

} // namespace

// Each test builds its own SettingsRig from the shared TestCa, so no service or store state
// carries from one test or row to the next.
class TestBusinessBrand : public QObject
{
    Q_OBJECT
    TestCa m_ca;

private Q_SLOTS:
    // If the certificate authority cannot be made, QtTest runs none of the test functions.
    void initTestCase() { QVERIFY(m_ca.make()); }

    void logoDownload_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("logLine"); // the whole line, or a prefix ending in ": "

        // The exact-size row expects no "Business logo" line at all. The over-size and 404 rows
        // log their status. The two unreachable rows match by prefix, because only the start of
        // that line is fixed.
        QTest::newRow("409,600 bytes") << "/logo/exact" << true << "";
        QTest::newRow("409,601 bytes") << "/logo/over" << false << "Business logo: HTTP 200";
        QTest::newRow("missing") << "/logo/gone" << false << "Business logo: HTTP 404";
        // "closed port" and "plain" are markers, not paths. logoDownload turns them into port 1 on
        // the loopback address and into the exact-size logo over plain HTTP. Both are expected to
        // end as unreachable.
        QTest::newRow("unreachable") << "closed port" << false << "Business logo unreachable: ";
        QTest::newRow("not HTTPS") << "plain" << false << "Business logo unreachable: ";
    }
    void logoDownload()
    {
        QFETCH(QString, path);
        QFETCH(bool, taken);
        QFETCH(QString, logLine);

        SettingsRig rig(m_ca, brandSeed());
        BusinessBrand &brand = rig.brand();
        // A logo set beforehand shows that a refused download keeps the previous picture rather
        // than clearing it.
        brand.setLogo(OldLogo);
        QString address = QStringLiteral("https://") + rig.service.host() + path;
        if (path == u"closed port")
            address = QStringLiteral("https://127.0.0.1:1/logo.png");
        if (path == u"plain")
            address = QStringLiteral("http://") + rig.service.host() + QStringLiteral("/logo/exact");
        // wait runs the fetch task to its end, so afterwards no download may still be marked as
        // running.
        rig.wait(brand.fetchBrandLogo(address));

        QVERIFY(!brand.fetchingLogo());
        // A taken logo changes both the logo in memory and the stored Base64. A refused one keeps
        // OldLogo in memory and leaves nothing stored, so setLogo is expected not to write the
        // store.
        QCOMPARE(*brand.logo(), taken ? ExactLogo : OldLogo);
        QCOMPARE(rig.stored(store_keys::BrandLogo).value_or(QString()),
                 taken ? QString::fromLatin1(ExactLogo.toBase64()) : QString());
        const QStringList logged = rig.logged();
        if (logLine.isEmpty()) {
            // The whole log is the failure message, so a failing row prints every line logged.
            QVERIFY2(logged.filter(QStringLiteral("Business logo")).isEmpty(), qPrintable(logged.join(u'\n')));
        } else {
            QVERIFY(!logged.isEmpty());
            // Only the last logged line is checked, because this download's outcome is expected to
            // be the most recent line.
            QVERIFY2(logLine.endsWith(u": ") ? logged.last().startsWith(logLine) : logged.last() == logLine,
                     qPrintable(logged.last()));
        }
    }

    // One download at a time: another while one runs is dropped.
    void oneDownloadAtATime()
    {
        SettingsRig rig(m_ca, brandSeed());
        BusinessBrand &brand = rig.brand();
        const QString base = QStringLiteral("https://") + rig.service.host();
        // The task is kept rather than waited on, so the stalled request stays in flight while the
        // second fetch is made.
        auto stalled = brand.fetchBrandLogo(base + QStringLiteral("/logo/stall"));
        QVERIFY(brand.fetchingLogo());
        // Waiting until the service has logged the request makes sure the second fetch overlaps a
        // download that has really started.
        QVERIFY(rig.service.waitForLog(QStringLiteral("/logo/stall")));
        // The second fetch is expected to finish without sending anything, so still no logo is
        // held.
        rig.wait(brand.fetchBrandLogo(base + QStringLiteral("/logo/exact")));
        QVERIFY(!brand.logo());

        rig.service.stop(); // the stalled download fails
        // Waiting on the moved task lets its failure reach the brand, which must then clear its
        // fetching flag.
        rig.wait(std::move(stalled));
        QVERIFY(!brand.fetchingLogo());
        QVERIFY(!brand.logo());
        // The exact path never reaching the service shows that the second fetch was dropped, not
        // queued to run after the first.
        QVERIFY(!rig.service.log().contains(QStringLiteral("/logo/exact")));
        QVERIFY(rig.logged().last().startsWith(QStringLiteral("Business logo unreachable: ")));
    }

    // The brand changes while its old logo is on its way: the old picture
    // is not taken, and the new brand's logo is fetched.
    void brandChangesDuringADownload()
    {
        SeedJson seed = brandSeed();
        SeedJson slow = logoReply("/logo/slow", 200, OldLogo);
        // The 800 ms delay keeps the first logo in flight across the 200 ms pause and the second
        // applyBrand.
        slow["delay_ms"] = 800;
        seed["scripted"].push_back(slow);
        SettingsRig rig(m_ca, seed);
        BusinessBrand &brand = rig.brand();
        const std::string base = "https://" + rig.service.host().toStdString();
        auto first = brand.applyBrand(SeedJson{{"name", "Old name"}, {"logo_url", base + "/logo/slow"}});
        QVERIFY(QTest::qWaitFor([&] { return brand.fetchingLogo(); }, 5000));
        QTest::qWait(200); // the slow one is asked for
        // The second brand changes both the name and the logo address while the slow reply is
        // still pending.
        rig.wait(brand.applyBrand(SeedJson{{"name", "New name"}, {"logo_url", base + "/logo/exact"}}));
        // The first task ends after the second brand is applied. Its OldLogo reply must not
        // replace the brand's logo or the stored one.
        rig.wait(std::move(first));
        QVERIFY(QTest::qWaitFor([&] { return !brand.fetchingLogo(); }, 5000));
        // Only the new brand's logo is held and stored, so the stale reply was dropped and the new
        // address was fetched.
        QCOMPARE(brand.logo(), std::optional<QByteArray>(ExactLogo));
        QCOMPARE(rig.stored(store_keys::BrandLogo), std::optional<QString>(QString::fromLatin1(ExactLogo.toBase64())));
    }

    // The line status brings the brand: it is taken, stored, and its logo
    // downloaded and stored beside it.
    void brandFromStatus()
    {
        SettingsRig rig(m_ca, brandSeed());
        // loadAnswerMode reads the line status, which carries the brand. The logo download and its
        // storing follow later, hence the polling for up to five seconds each.
        rig.wait(rig.settings->loadAnswerMode());
        QVERIFY(QTest::qWaitFor([&] { return rig.brand().logo().has_value(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return rig.stored(store_keys::BrandLogo).has_value(); }, 5000));

        const BusinessBrand::Record expected = seedBrand(rig.service.host());
        QVERIFY(rig.brand().record() == expected);
        QCOMPARE(rig.settings->businessName(), QStringLiteral("Harbour Dental"));
        QCOMPARE(rig.brand().colours().accentText().value_or(QString()), QStringLiteral("#0F766E"));
        QCOMPARE(*rig.brand().logo(), ExactLogo);
        QCOMPARE(rig.stored(store_keys::Brand).value_or(QString()), BusinessBrand::recordText(expected));
        // Pins the exact stored text, so a change to recordText's member names or order shows
        // here, not only as a failed round trip.
        QCOMPARE(rig.stored(store_keys::Brand).value_or(QString()),
                 QStringLiteral(R"({"name":"Harbour Dental","logo_url":"https://%1/logo/exact","accent":"#0F766E",)"
                                R"("background":"mist","updated_at":"2026-11-02T09:30:00Z"})")
                                    .arg(rig.service.host()));
        QCOMPARE(*rig.stored(store_keys::BrandLogo), QString::fromLatin1(ExactLogo.toBase64()));
    }

    // A brand equal to the stored one is neither stored again nor its logo
    // fetched, whether a logo is stored or not.
    void unchangedBrand_data()
    {
        QTest::addColumn<bool>("logoStored");
        QTest::newRow("logo stored") << true;
        QTest::newRow("no logo stored") << false;
    }
    void unchangedBrand()
    {
        QFETCH(bool, logoStored);
        SettingsRig rig(m_ca, brandSeed());
        // Storing and restoring the very record the status brings makes the status brand equal to
        // the known one.
        store(rig, store_keys::Brand, BusinessBrand::recordText(seedBrand(rig.service.host())));
        if (logoStored)
            store(rig, store_keys::BrandLogo, QString::fromLatin1(OldLogo.toBase64()));
        rig.wait(rig.settings->restoreBrand());
        QCOMPARE(rig.settings->businessName(), QStringLiteral("Harbour Dental"));

        rig.wait(rig.settings->loadAnswerMode());
        QVERIFY(rig.settings->statusLoaded());
        QTest::qWait(300); // time for a download that should not start
        // Any logo path in the service log would mean that a download started for the unchanged
        // brand.
        QVERIFY(!rig.service.log().contains(QStringLiteral("/logo/")));
        // Without a stored logo the brand stays without one. Equality of the record alone decides
        // that nothing is fetched, not whether a logo is held.
        QCOMPARE(rig.brand().logo().has_value(), logoStored);
        QCOMPARE(rig.stored(store_keys::BrandLogo).has_value(), logoStored);
    }

    // A new logo address keeps the old logo until a new one arrives: here it
    // never does.
    void newLogoAddress()
    {
        // The status brings the 404 logo path, while the stored record has the exact-size one, so
        // the logo address changes.
        SettingsRig rig(m_ca, brandSeed("/logo/gone"));
        store(rig, store_keys::Brand, BusinessBrand::recordText(seedBrand(rig.service.host())));
        store(rig, store_keys::BrandLogo, QString::fromLatin1(OldLogo.toBase64()));
        rig.wait(rig.settings->restoreBrand());

        rig.wait(rig.settings->loadAnswerMode());
        QVERIFY(
            QTest::qWaitFor([&] { return rig.logged().contains(QStringLiteral("Business logo: HTTP 404")); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !rig.brand().fetchingLogo(); }, 5000));
        // The record and the stored record take the new address, while the logo and the stored
        // logo keep OldLogo.
        QCOMPARE(rig.brand().record().logoUrl.value_or(QString()),
                 QStringLiteral("https://%1/logo/gone").arg(rig.service.host()));
        QCOMPARE(rig.brand().logo().value_or(QByteArray()), OldLogo);
        QVERIFY(rig.stored(store_keys::Brand).value_or(QString()).contains(QStringLiteral("/logo/gone")));
        QCOMPARE(rig.stored(store_keys::BrandLogo).value_or(QString()), QString::fromLatin1(OldLogo.toBase64()));
    }

    // A status without a brand clears the stored brand and its logo.
    void brandRemoved()
    {
        SeedJson seed = brandSeed();
        // A null brand in the status stands for a line whose brand was removed.
        seed["business"]["brand"] = nullptr;
        SettingsRig rig(m_ca, seed);
        store(rig, store_keys::Brand, BusinessBrand::recordText(seedBrand(rig.service.host())));
        store(rig, store_keys::BrandLogo, QString::fromLatin1(OldLogo.toBase64()));
        rig.wait(rig.settings->restoreBrand());
        QCOMPARE(*rig.brand().logo(), OldLogo);

        rig.wait(rig.settings->loadAnswerMode());
        // The stored logo going away is the step polled for; the record, logo and name are checked
        // once it has.
        QVERIFY(QTest::qWaitFor([&] { return !rig.stored(store_keys::BrandLogo); }, 5000));
        QVERIFY(rig.brand().record() == BusinessBrand::Record{});
        QVERIFY(!rig.brand().logo());
        // With no brand name, businessName falls back to this default.
        QCOMPARE(rig.settings->businessName(), QStringLiteral("Tellwick"));
        // The cleared brand is stored as a record with every member null, not removed from the
        // store.
        QCOMPARE(rig.stored(store_keys::Brand).value_or(QString()),
                 QStringLiteral(R"({"name":null,"logo_url":null,"accent":null,"background":null,"updated_at":null})"));
    }

    // The stored brand at start: a record that is not an object of texts
    // changes nothing; a logo that is not Base64 leaves no logo.
    void restore_data()
    {
        QTest::addColumn<QString>("record"); // "-": none stored
        QTest::addColumn<QString>("logo");   // "-": none stored
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("restoredLogo");

        // The good record has nulls for logo_url and background; its accent and updatedAt are
        // checked in restore.
        const QString good = QStringLiteral(R"({"name":"Quay Vets","logo_url":null,"accent":"#112233",)"
                                            R"("background":null,"updated_at":"7"})");
        const QString oldLogo = QString::fromLatin1(OldLogo.toBase64());
        QTest::newRow("record and logo") << good << oldLogo << "Quay Vets" << OldLogo;
        // A good record with a logo that is not Base64 leaves no logo at all, rather than the logo
        // held before.
        QTest::newRow("logo not Base64") << good << "#not base64#"
                                         << "Quay Vets" << QByteArray();
        // A record that is absent, not JSON, not an object, or has a member that is not text keeps
        // the earlier name. It also keeps the earlier logo, even though a valid logo is stored
        // beside it.
        QTest::newRow("no record") << "-" << oldLogo << "Before" << QByteArray("before");
        QTest::newRow("not JSON") << "{\"name\":" << oldLogo << "Before" << QByteArray("before");
        QTest::newRow("a list") << "[1]" << oldLogo << "Before" << QByteArray("before");
        QTest::newRow("member not text") << R"({"name":5})" << oldLogo << "Before" << QByteArray("before");
    }
    void restore()
    {
        QFETCH(QString, record);
        QFETCH(QString, logo);
        QFETCH(QString, name);
        QFETCH(QByteArray, restoredLogo);

        SettingsRig rig(m_ca, brandSeed());
        // These values, set before restoring, show what an unusable record leaves unchanged.
        rig.brand().setName(QStringLiteral("Before"));
        rig.brand().setLogo(QByteArray("before"));
        if (record != u"-")
            store(rig, store_keys::Brand, record);
        if (logo != u"-")
            store(rig, store_keys::BrandLogo, logo);
        rig.wait(rig.settings->restoreBrand());

        QCOMPARE(rig.settings->businessName(), name);
        QCOMPARE(rig.brand().logo().value_or(QByteArray()), restoredLogo);
        // Only the good record's rows carry an accent and an updatedAt to check.
        if (name == u"Quay Vets") {
            QCOMPARE(rig.brand().colours().accentText().value_or(QString()), QStringLiteral("#112233"));
            QCOMPARE(rig.brand().record().updatedAt.value_or(QString()), QStringLiteral("7"));
        }
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestBusinessBrand)
#include "tst_businessbrand.moc"
