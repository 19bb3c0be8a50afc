// A second process on a store file, for the store's tests. Usage:
//   storewriter STORE hold   writes "owner" = "child", prints "holding" and
//                            keeps the store open until killed
//   storewriter STORE loop   prints "ready", then forever sets every key
//                            "k0".."k7" to the next generation (one past
//                            the highest stored) and, once that is on disk,
//                            prints the generation

#include "store/keyvaluestore.h"

#include <QCoreApplication>
#include <QThread>

#include <QCoro/QCoroTask>

#include <algorithm>

#include <cstdio>

using tellwick::KeyValueStore;

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    KeyValueStore store(args.at(1));
    if (args.at(2) == u"hold") {
        store.setString(QStringLiteral("owner"), QStringLiteral("child"));
        if (!store.flush())
            return 1;
        say("holding");
        for (;;)
            QThread::sleep(1);
    }
    if (args.at(2) != u"loop")
        return 2;
    qint64 stored = 0;
    for (int k = 0; k < 8; ++k)
        stored = std::max(stored, QCoro::waitFor(store.getString(QStringLiteral("k%1").arg(k))).value_or(QString()).toLongLong());
    say("ready");
    for (qint64 generation = stored + 1;; ++generation) {
        const QString value = QString::number(generation);
        for (int k = 0; k < 8; ++k)
            store.setString(QStringLiteral("k%1").arg(k), value);
        if (!store.flush())
            return 1;
        say(QByteArray::number(generation));
    }
}
