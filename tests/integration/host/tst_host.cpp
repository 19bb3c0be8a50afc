// Runs the built tellwick_softphone as a user would: from a temporary
// installation (the program with data/app.so beside it), under the offscreen
// platform or under a private Xvfb with the xcb platform.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <optional>

namespace {

const QString failureLine = QStringLiteral("Failed to create view controller.\n");

struct Run {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QList<QByteArray> outLines() const { return out.split('\n'); }
    // The entry-point arguments the test application reported.
    QStringList arguments() const
    {
        QStringList arguments;
        for (const QByteArray &line : outLines()) {
            if (line.startsWith("arg "))
                arguments.append(QUrl::fromPercentEncoding(line.mid(4)));
        }
        return arguments;
    }
    QByteArray value(const QByteArray &key) const
    {
        for (const QByteArray &line : outLines()) {
            if (line.startsWith(key + ' '))
                return line.mid(key.size() + 1);
        }
        return {};
    }
};

// What a finished (or, when `finished` is false, hung and now killed) run left.
Run collect(QProcess &process, bool finished)
{
    Run result;
    result.finished = finished;
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// A temporary installation: a copy of the program (a copy, because the
// program finds data/ beside its resolved path) with data/app.so.
class Installation
{
public:
    enum class Library { TestApp, Missing, NotALibrary, NoEntryPoint };

    explicit Installation(Library library)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("data/kestrel_assets"));
        QVERIFY(QFile::copy(QStringLiteral(TELLWICK_PROGRAM), program()));
        const QString app = m_dir.filePath(QStringLiteral("data/app.so"));
        switch (library) {
        case Library::TestApp:
            QVERIFY(QFile::copy(QStringLiteral(TESTAPP_LIBRARY), app));
            break;
        case Library::Missing:
            break;
        case Library::NotALibrary: {
            QFile file(app);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\necho this is no library\n");
            break;
        }
        case Library::NoEntryPoint:
            QVERIFY(QFile::copy(QStringLiteral(NOENTRY_LIBRARY), app));
            break;
        }
    }

    QString path() const { return m_dir.path(); }
    QString program() const { return m_dir.filePath(QStringLiteral("tellwick_softphone")); }

private:
    QTemporaryDir m_dir;
};

// A private X server, stopped by its PID when the object goes.
class XServer
{
public:
    bool start()
    {
        m_process.setProgram(QStringLiteral("Xvfb"));
        m_process.setArguments({QStringLiteral("-displayfd"),
            QStringLiteral("1"),
                           QStringLiteral("-screen"),
                                          QStringLiteral("0"),
                                                         QStringLiteral("1920x1200x24"),
                                                                        QStringLiteral("-nolisten"),
                                                                                       QStringLiteral("tcp")});
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return false;
        }
        m_display = QLatin1Char(':') + QString::fromLatin1(m_process.readLine().trimmed());
        return true;
    }
    ~XServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

struct TraceMark {
    double sinceStartMs;
    double monotonicMs;
};

std::optional<TraceMark> traceMark(const QByteArray &err, const QString &what)
{
    const QRegularExpression pattern(QStringLiteral("^startup: %1 after ([-\\d.]+) ms \\(monotonic ([\\d.]+) ms\\)$") .arg(QRegularExpression::escape(what)),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(err));
    if (!match.hasMatch())
        return std::nullopt;
    return TraceMark{match.captured(1).toDouble(), match.captured(2).toDouble()};
}

struct Mapped {
    qint64 pid = 0;
    double monotonicMs = 0;
    QRect geometry;
    QString title;
};

// Parses "mapped|window 0xID key=value ... title=TEXT" from tellwick_xprobe.
Mapped parseWindowLine(const QByteArray &line)
{
    Mapped window;
    const QString text = QString::fromUtf8(line.trimmed());
    const qsizetype titleAt = text.indexOf(QStringLiteral(" title="));
    window.title = titleAt < 0 ? QString() : text.mid(titleAt + 7);
    int x = 0, y = 0, width = 0, height = 0;
    for (const QString &field : text.left(titleAt).split(QLatin1Char(' '))) {
        const QString key = field.section(QLatin1Char('='), 0, 0);
        const QString value = field.section(QLatin1Char('='), 1);
        if (key == QLatin1String("pid"))
            window.pid = value.toLongLong();
        else if (key == QLatin1String("monotonic_ms"))
            window.monotonicMs = value.toDouble();
        else if (key == QLatin1String("x"))
            x = value.toInt();
        else if (key == QLatin1String("y"))
            y = value.toInt();
        else if (key == QLatin1String("width"))
            width = value.toInt();
        else if (key == QLatin1String("height"))
            height = value.toInt();
    }
    window.geometry = QRect(x, y, width, height);
    return window;
}

} // namespace

Q_DECLARE_METATYPE(Installation::Library)

// The X11 tests need tellwick_xprobe (built when libxcb's headers are there)
// and a private Xvfb.
#define REQUIRE_X_SERVER() \
    do { \
        if (!*XPROBE) \
            QSKIP("tellwick_xprobe was not built (libxcb1-dev is missing)"); \
        QVERIFY2(xServer(), "no private X server: Xvfb (package xvfb) did not start"); \
    } while (false)

class HostProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void failsWithoutUsableApplication_data();
    void failsWithoutUsableApplication();
    void argumentsReachApplicationUnchanged_data();
    void argumentsReachApplicationUnchanged();
    void invalidUtf8ArgumentBecomesEmpty();
    void findsDataBesideExecutableFromAnyWorkingDirectory();
    void shutsApplicationDownInOrder();

    void windowTitleAndGeometry_data();
    void windowTitleAndGeometry();
    void windowMapsOnlyAfterFirstFrame();
    void sceneGraphBackend_data();
    void sceneGraphBackend();
    void realApplicationStartsAndCloses();

private:
    QProcessEnvironment environment(const QString &platform = QStringLiteral("offscreen")) const;
    Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
            const QString &workingDirectory = {});
    XServer *xServer();
    // Sets the private X server's resource database, which programs read
    // when they start.
    bool setXResources(const QString &text);

    // Starts `program` on the private X server and waits for its window to
    // map. The process is left running.
    bool startOnX(QProcess &process, const QString &program, QProcessEnvironment environment, Mapped &mapped);
    // Closes the windows of `process` as a window manager does and collects
    // how it ended.
    Run closeOnX(QProcess &process);

    QTemporaryDir m_runtimeDir;
    std::unique_ptr<XServer> m_xServer;
};

void HostProcess::initTestCase()
{
    QVERIFY(m_runtimeDir.isValid());
    QFile::setPermissions(m_runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment HostProcess::environment(const QString &platform) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir.path());
    for (const char *name : {"TESTAPP_MODE", "TELLWICK_TRACE_STARTUP", "QT_SCALE_FACTOR", "QT_QUICK_BACKEND",
                             "QSG_RHI_BACKEND", "QT_LOGGING_RULES"})
        env.remove(QString::fromLatin1(name));
    return env;
}

Run HostProcess::run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                     const QString &workingDirectory)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    return collect(process, process.waitForFinished(30000));
}

void HostProcess::failsWithoutUsableApplication_data()
{
    QTest::addColumn<Installation::Library>("library");
    QTest::addColumn<QByteArray>("mode");
    // Whether the failure line must be all that is printed: the application
    // itself prints its QML errors first.
    QTest::addColumn<bool>("onlyFailureLine");

    QTest::newRow("library missing") << Installation::Library::Missing << QByteArray() << true;
    QTest::newRow("not a library") << Installation::Library::NotALibrary << QByteArray() << true;
    QTest::newRow("no entry point") << Installation::Library::NoEntryPoint << QByteArray() << true;
    QTest::newRow("entry point returns false") << Installation::Library::TestApp << QByteArray("fail") << true;
    QTest::newRow("root document missing") << Installation::Library::TestApp << QByteArray("badqml") << false;
}

void HostProcess::failsWithoutUsableApplication()
{
    QFETCH(Installation::Library, library);
    QFETCH(QByteArray, mode);
    QFETCH(bool, onlyFailureLine);

    Installation installation(library);
    QProcessEnvironment env = environment();
    if (!mode.isEmpty())
        env.insert(QStringLiteral("TESTAPP_MODE"), QString::fromLatin1(mode));
    const Run result = run(installation.program(), {QStringLiteral("--some-argument")}, env);

    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    const QString err = QString::fromUtf8(result.err);
    if (onlyFailureLine)
        QCOMPARE(err, failureLine);
    else
        QVERIFY2(err.endsWith(failureLine) && err.count(failureLine) == 1, qPrintable(err));
}

void HostProcess::argumentsReachApplicationUnchanged_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("none") << QStringList();
    QTest::newRow("blanks") << QStringList{
        QStringLiteral("two words"), QStringLiteral(" leading"), QStringLiteral("trailing "), QStringLiteral("a\tb")};
    QTest::newRow("quotes") << QStringList{
        QStringLiteral("say \"hi\""), QStringLiteral("it's"), QStringLiteral("\"\""), QStringLiteral("\\\"")};
    QTest::newRow("non-ASCII") << QStringList{QStringLiteral("Grüße"), QString::fromUtf8("電話"),
                                                             QString::fromUtf8("\xF0\x9F\x99\x82")};
    QTest::newRow("empty strings") << QStringList{QString(), QStringLiteral("middle"), QString()};
    QTest::newRow("newline") << QStringList{QStringLiteral("first\nsecond")};
    // Options Qt would act on if it saw the command line.
    QTest::newRow("Qt's own options") << QStringList{
        QStringLiteral("-platform"), QStringLiteral("no-such-platform"),
                                                    QStringLiteral("-reverse"),  QStringLiteral("-qwindowtitle"),
                                                                                                QStringLiteral("Other"),     QStringLiteral("--style=x")};
    QTest::newRow("deep link") << QStringList{QStringLiteral("tellwick://setup?p=abc%20def&x=1")};
}

void HostProcess::argumentsReachApplicationUnchanged()
{
    QFETCH(QStringList, arguments);

    Installation installation(Installation::Library::TestApp);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("TESTAPP_MODE"), QStringLiteral("close"));
    const Run result = run(installation.program(), arguments, env);

    QVERIFY2(result.finished, result.err.constData());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.value("argc").toInt(), arguments.size());
    QCOMPARE(result.arguments(), arguments);
}

void HostProcess::invalidUtf8ArgumentBecomesEmpty()
{
    // QProcess only passes valid text, so a shell puts the raw bytes in.
    Installation installation(Installation::Library::TestApp);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("TESTAPP_MODE"), QStringLiteral("close"));
    const Run result = run(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
                        QStringLiteral("exec \"$0\" before \"$(printf 'x\\377y')\" after"), installation.program()},
         env);

    QVERIFY2(result.finished, result.err.constData());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.arguments(), (QStringList{QStringLiteral("before"), QString(), QStringLiteral("after")}));
}

void HostProcess::findsDataBesideExecutableFromAnyWorkingDirectory()
{
    Installation installation(Installation::Library::TestApp);
    // A working directory with a data/ of its own that must not be used.
    Installation decoy(Installation::Library::NotALibrary);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("TESTAPP_MODE"), QStringLiteral("close"));
    const Run result = run(installation.program(), {}, env, decoy.path());

    QVERIFY2(result.finished, result.err.constData());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(QString::fromUtf8(result.value("assets")),
             QDir(installation.path()).filePath(QStringLiteral("data/kestrel_assets")));
}

void HostProcess::shutsApplicationDownInOrder()
{
    Installation installation(Installation::Library::TestApp);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("TESTAPP_MODE"), QStringLiteral("close"));
    const Run result = run(installation.program(), {}, env);

    QVERIFY2(result.finished, result.err.constData());
    QCOMPARE(result.exitCode, 0);
    // Every plug-in is registered before the entry point runs, and the
    // channels outlive the root item and the objects of the QML engine; the
    // root goes first.
    QCOMPARE(result.value("channels"), QByteArray("8"));
    const QList<QByteArray> lines = result.outLines();
    const qsizetype root = lines.indexOf("root destroyed channels=8");
    const qsizetype engineChild = lines.indexOf("engine child destroyed channels=8");
    QVERIFY2(root >= 0 && engineChild >= 0, result.out.constData());
    QVERIFY(root < engineChild);
}

XServer *HostProcess::xServer()
{
    if (!m_xServer) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return nullptr;
        auto server = std::make_unique<XServer>();
        if (!server->start())
            return nullptr;
        m_xServer = std::move(server);
    }
    return m_xServer.get();
}

bool HostProcess::setXResources(const QString &text)
{
    QProcess probe;
    QProcessEnvironment env = environment(QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), m_xServer->display());
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(XPROBE), {QStringLiteral("xresources"), text});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool HostProcess::startOnX(QProcess &process, const QString &program, QProcessEnvironment environment, Mapped &mapped)
{
    XServer *server = xServer();
    if (!server)
        return false;
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    // The probe listens before the program starts, for windows of any
    // process this test starts.
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(XPROBE),
                               {QStringLiteral("wait-map"), QString::number(QCoreApplication::applicationPid()),
                                               QStringLiteral("30000")});
    if (!probe.waitForReadyRead(10000) || probe.readLine().trimmed() != "ready")
        return false;

    process.setProcessEnvironment(environment);
    process.start(program, QStringList());
    if (!process.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(40000);
    while (!probe.waitForFinished(50)) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            qWarning() << "no window mapped:" << process.readAllStandardError();
            probe.kill();
            probe.waitForFinished();
            return false;
        }
    }
    if (probe.exitCode() != 0)
        return false;
    mapped = parseWindowLine(probe.readAllStandardOutput());
    return mapped.pid == process.processId();
}

Run HostProcess::closeOnX(QProcess &process)
{
    QProcess probe;
    QProcessEnvironment env = process.processEnvironment();
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(XPROBE), {QStringLiteral("close"), QString::number(process.processId())});
    probe.waitForFinished(10000);

    return collect(process, probe.exitCode() == 0 && process.waitForFinished(20000));
}

void HostProcess::windowTitleAndGeometry_data()
{
    QTest::addColumn<QString>("scaleFactor");
    QTest::addColumn<QString>("xResources");
    QTest::addColumn<QRect>("nativeGeometry");

    QTest::newRow("96 DPI") << QString() << QString() << QRect(10, 10, 1280, 720);
    // 150 %: as a desktop sets it (Xft.dpi), and as a user forces it.
    QTest::newRow("144 DPI") << QString() << QStringLiteral("Xft.dpi:\t144\n") << QRect(15, 15, 1920, 1080);
    QTest::newRow("scale factor 1.5") << QStringLiteral("1.5") << QString() << QRect(15, 15, 1920, 1080);
}

void HostProcess::windowTitleAndGeometry()
{
    QFETCH(QString, scaleFactor);
    QFETCH(QString, xResources);
    QFETCH(QRect, nativeGeometry);
    REQUIRE_X_SERVER();

    Installation installation(Installation::Library::TestApp);
    QProcessEnvironment env = environment(QStringLiteral("xcb"));
    if (!scaleFactor.isEmpty())
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
    QVERIFY(setXResources(xResources));
    auto resetResources = qScopeGuard([this] { setXResources(QString()); });
    QProcess program;
    Mapped window;
    QVERIFY(startOnX(program, installation.program(), env, window));

    QCOMPARE(window.title, QStringLiteral("Tellwick"));
    QCOMPARE(window.geometry, nativeGeometry);

    // Closed as the user closes it: the program ends with exit code 0 after
    // shutting the application down.
    const Run result = closeOnX(program);
    QVERIFY2(result.finished, result.err.constData());
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.outLines().contains("root destroyed channels=8"), result.out.constData());
}

void HostProcess::windowMapsOnlyAfterFirstFrame()
{
    REQUIRE_X_SERVER();
    Installation installation(Installation::Library::TestApp);
    QProcessEnvironment env = environment(QStringLiteral("xcb"));
    env.insert(QStringLiteral("TELLWICK_TRACE_STARTUP"), QStringLiteral("1"));
    QProcess program;
    Mapped window;
    QVERIFY(startOnX(program, installation.program(), env, window));
    const Run result = closeOnX(program);
    QVERIFY2(result.finished, result.err.constData());
    QCOMPARE(result.exitCode, 0);

    const auto firstFrame = traceMark(result.err, QStringLiteral("first frame"));
    const auto shown = traceMark(result.err, QStringLiteral("window shown"));
    const auto onScreen = traceMark(result.err, QStringLiteral("first frame on screen"));
    QVERIFY2(firstFrame && shown && onScreen, result.err.constData());
    // Both clocks are CLOCK_MONOTONIC. The frame was complete before the
    // window was asked to show, and the X server mapped it after that.
    QVERIFY2(firstFrame->monotonicMs <= shown->monotonicMs, result.err.constData());
    QVERIFY2(firstFrame->monotonicMs < window.monotonicMs,
             qPrintable(QStringLiteral("first frame at %1 ms, mapped at %2 ms")
                                           .arg(firstFrame->monotonicMs, 0, 'f', 3)
                                           .arg(window.monotonicMs, 0, 'f', 3)));
}

void HostProcess::sceneGraphBackend_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("graphicsApi");

    QTest::newRow("default") << QString() << QString() << QByteArray("software");
    // A user's choice wins.
    QTest::newRow("QSG_RHI_BACKEND=opengl") << QStringLiteral("QSG_RHI_BACKEND")
                                                              << QStringLiteral("opengl") << QByteArray("opengl");
    QTest::newRow("QT_QUICK_BACKEND=rhi") << QStringLiteral("QT_QUICK_BACKEND")
                                                            << QStringLiteral("rhi") << QByteArray("opengl");
}

void HostProcess::sceneGraphBackend()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QByteArray, graphicsApi);
    REQUIRE_X_SERVER();

    Installation installation(Installation::Library::TestApp);
    QProcessEnvironment env = environment(QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), m_xServer->display());
    env.insert(QStringLiteral("TESTAPP_MODE"), QStringLiteral("close"));
    if (!variable.isEmpty())
        env.insert(variable, value);
    if (graphicsApi != "software") {
        // The system's OpenGL driver keeps allocations until exit; in a
        // sanitizer build the leak report would turn the exit code into 1.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
    }
    const Run result = run(installation.program(), {}, env);

    QVERIFY2(result.finished, result.err.constData());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.value("graphics api"), graphicsApi);
}

void HostProcess::realApplicationStartsAndCloses()
{
    const QString buildDir = QStringLiteral(TELLWICK_BUILD_DIR);
    if (!QFile::exists(buildDir + QStringLiteral("/data/app.so")))
        QSKIP("the real application library (data/app.so in the build tree) is not built yet");
    REQUIRE_X_SERVER();

    QProcess program;
    Mapped window;
    QVERIFY(startOnX(program,
                     buildDir + QStringLiteral("/tellwick_softphone"), environment(QStringLiteral("xcb")), window));
    QCOMPARE(window.title, QStringLiteral("Tellwick"));
    const Run result = closeOnX(program);
    QVERIFY2(result.finished, result.err.constData());
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!result.err.contains(failureLine.toUtf8()));
}

QTEST_GUILESS_MAIN(HostProcess)
#include "tst_host.moc"
