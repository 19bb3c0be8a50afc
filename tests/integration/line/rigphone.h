/*
 * Lets integration tests use lines of the rig's Kamailio: environment variables name the rig's
 * users file, domain, CA, control script and server URLs, and the helpers here read them, ending
 * the run when one is missing. Phone wraps the main screen state, trusting the rig's CA, while
 * Peer drives another line through a bare user agent with signalling-only media; each attaches a
 * Trace that parses every frame its user agent reports. registeredPhone fills and connects a Phone
 * and waits for registration, after which dial, plainLog and loggedLines act on its keypad and
 * log.
 */
#pragma once

// Lines of the rig's Kamailio (tests/fixtures/with-kamailio) for the tests
// that run against it: a phone (the whole main screen state), a peer line
// driven straight through its user agent, and the SIP trace of each.

#include "mainscreen.h"

#include "chat/chatstate.h"
#include "core/scheduler.h"
#include "keypad/dialling.h"
#include "call/callsession.h"
#include "line/lineconnection.h"
#include "media/mediaengine.h"
#include "media/signallingonlymedia.h"
#include "records/activitylog.h"
#include "shell/dialerpagestate.h"
#include "ui/systemappearance.h"
#include "sip/sipmessage.h"
#include "sip/sipparser.h"
#include "sip/sipuseragent.h"
#include "store/credentialstore.h"
#include "store/keyvaluestore.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace tellwick::testing {

using namespace std::chrono_literals;


// An unset or empty variable aborts the whole process through qFatal, so no test runs against an
// empty address or path.
inline QString rig(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        qFatal("%s is not set: run this test under tests/fixtures/with-kamailio", name);
    return value;
}

inline QString passwordOf(const QString &line)
{
    QFile file(rig("TELLWICK_RIG_USERS"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the rig's users");
    // simplified() collapses runs of whitespace, so "1004   abc" splits into ["1004", "abc"];
    // blank lines and lines without exactly two fields are skipped.
    for (const QString &l : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QStringList parts = l.simplified().split(QLatin1Char(' '));
        if (parts.size() == 2 && parts[0] == line)
            return parts[1];
    }
    // A line missing from the file ends the process here, so the function needs no return after
    // the loop.
    qFatal("no such line in the rig");
}

// With domain d, aor("1004") gives "sip:1004@d".
inline QString aor(const QString &line) { return QStringLiteral("sip:%1@%2").arg(line, rig("TELLWICK_RIG_DOMAIN")); }

inline QList<QSslCertificate> rigCa() { return QSslCertificate::fromPath(rig("TELLWICK_RIG_CA")); }

// The rig's control: "stop", "start", "dtls" with a role.
inline void rigCtl(const QString &what, const QString &value = QString())
{
    QStringList args{what};
    if (!value.isEmpty())
        args << value;
    // A nonzero exit fails the current test, but QCOMPARE returns only from rigCtl, so the caller
    // keeps running.
    QCOMPARE(QProcess::execute(rig("TELLWICK_RIG_CTL"), args), 0);
}

// SIP messages seen on one user agent's socket.
struct Trace
{
    std::vector<sip::SipMessage> sent;
    std::vector<sip::SipMessage> received;

    void attach(SipUserAgent &ua)
    {
        // Frames that fail to parse are dropped; outgoing frames go to sent and incoming ones to
        // received.
        QObject::connect(&ua, &SipUserAgent::sipTrace, &ua, [this](bool outgoing, const QByteArray &frame) {
            sip::ParseResult r = sip::SipParser::parse(std::string_view(frame.constData(), std::size_t(frame.size())));
            if (r.ok())
                (outgoing ? sent : received).push_back(r.takeMessage());
        });
    }
    // The pointers point into sent, so a later push_back from new traffic can invalidate them; use
    // them before more frames arrive.
    std::vector<const sip::SipMessage *> requests(const std::string &method) const
    {
        std::vector<const sip::SipMessage *> out;
        for (const auto &m : sent)
            if (m.isRequest() && m.method() == method)
                out.push_back(&m);
        return out;
    }
    // Counts responses in the given list (sent or received) with this status whose CSeq method
    // matches, e.g. responses(received, 200, "REGISTER").
    int responses(const std::vector<sip::SipMessage> &from, int status, const std::string &method) const
    {
        int n = 0;
        for (const auto &m : from)
            if (m.isResponse() && m.statusCode() == status && m.cseq() && m.cseq()->method == method)
                ++n;
        return n;
    }
};

// A second line, driven directly through its user agent over the plain port.
struct Peer : SipListener
{
    // media is declared before ua, so it is constructed first and can be handed to the user
    // agent's constructor.
    explicit Peer(Scheduler &clock, const QString &line) : ua(clock, media)
    {
        trace.attach(ua);
        ua.addListener(this);
        SipSettings s;
        s.webSocketUrl = rig("TELLWICK_RIG_WS_URL");
        s.sipUri = aor(line);
        s.authUser = line;
        s.password = passwordOf(line);
        const QString error = ua.start(s);
        if (!error.isEmpty())
            qFatal("peer did not start: %s", qPrintable(error));
    }
    ~Peer() override { ua.removeListener(this); }
    void registrationEvent(RegistrationState state, const QString &) override
    {
        // Only the latest registration event counts, so any later state other than Registered
        // turns the flag false again.
        registered = state == RegistrationState::Registered;
    }
    void callEvent(SipCall *call, const CallEvent &event) override
    {
        lastCall = call;
        states.push_back(event.state);
        // cause keeps the cause of the latest Failed or Ended event; other states leave it as it
        // was.
        if (event.state == CallState::Failed || event.state == CallState::Ended)
            cause = event.cause;
    }

    SignallingOnlyMedia media;
    SipUserAgent ua;
    Trace trace;
    bool registered = false;
    std::vector<CallState> states;
    QString cause;
    QPointer<SipCall> lastCall;
};

struct Phone : MainScreen
{
    // With `backend`, calls go through that media engine instead of the
    // signalling-only one.
    explicit Phone(std::unique_ptr<Scheduler> scheduler = std::make_unique<Scheduler>(),
                   std::unique_ptr<MediaBackend> backend = nullptr)
        : MainScreen({std::move(scheduler), QStringLiteral("voice.example.com"), QString(), std::move(backend)})
    {
        // The rig's CA is added so the user agent can verify the rig's WSS server that fill points
        // it at.
        state->line()->ua().setExtraCaCertificates(rigCa());
        trace.attach(state->line()->ua());
        state->startUp();
    }
    ~Phone()
    {
        // shutDown runs while the state still exists; the state is then reset here, before
        // MainScreen's own destructor runs.
        state->shutDown();
        state.reset();
    }
    LineConnection &line() { return *state->line(); }
    // Without a server argument, the rig's WSS URL is read at each call.
    void fill(const QString &line, const QString &password, const QString &server = rig("TELLWICK_RIG_WSS_URL"))
    {
        this->line().server()->setText(server);
        this->line().uri()->setText(aor(line));
        this->line().user()->setText(line);
        this->line().password()->setText(password);
    }
    // filter matches substrings, so this counts every log line containing text anywhere.
    int logCount(const QString &text) const { return int(state->log()->lines().filter(text).size()); }
    bool logged(const QString &text) const { return logCount(text) > 0; }

    Trace trace;
};

// A phone on `line`, registered; with `backend`, calls go through that media
// engine.
inline std::unique_ptr<Phone> registeredPhone(const QString &line, std::unique_ptr<MediaBackend> backend = nullptr)
{
    auto phone = std::make_unique<Phone>(std::make_unique<Scheduler>(), std::move(backend));
    phone->fill(line, passwordOf(line));
    phone->line().connectLine();
    // A line not registered within 10 s ends the process, with the line's status text in the
    // message.
    if (!QTest::qWaitFor([&] { return phone->line().registered(); }, 10000))
        qFatal("line %s did not register: %s", qPrintable(line), qPrintable(phone->line().status()));
    return phone;
}

// Types `typed` on the keypad and places the call.
inline void dial(Phone &phone, const QString &typed, bool video = false)
{
    phone.state->dialling()->number()->setText(typed);
    phone.state->dialling()->placeCall(video);
}

// The log lines without their time stamps.
inline QStringList plainLog(const Phone &phone)
{
    QStringList out;
    for (const QString &line : phone.state->log()->lines())
        out << line.mid(line.indexOf(QLatin1String("  ")) + 2);
    return out;
}

// The lines of plainLog() that start with `prefix`.
inline QStringList loggedLines(const Phone &phone, QLatin1String prefix)
{
    QStringList out;
    for (const QString &line : plainLog(phone))
        if (line.startsWith(prefix))
            out << line;
    return out;
}

} // namespace tellwick::testing
