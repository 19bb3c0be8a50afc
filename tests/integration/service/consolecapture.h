#pragma once

// Everything the process writes to standard output and standard error, and
// every Qt message, while a capture is open: proof that a secret reached none.

#include <QFile>
#include <QMutex>
#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace tellwick::testing {

class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        m_file.open();
        std::fflush(stdout);
        std::fflush(stderr);
        m_savedOut = ::dup(STDOUT_FILENO);
        m_savedErr = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
        s_messages.clear();
        m_previous = qInstallMessageHandler(&ConsoleCapture::handle);
    }
    ~ConsoleCapture() { finish(); }

    // Restores the console and returns what was written to it.
    QString finish()
    {
        if (m_savedOut >= 0) {
            std::fflush(stdout);
            std::fflush(stderr);
            ::dup2(m_savedOut, STDOUT_FILENO);
            ::dup2(m_savedErr, STDERR_FILENO);
            ::close(m_savedOut);
            ::close(m_savedErr);
            m_savedOut = m_savedErr = -1;
            qInstallMessageHandler(m_previous);
            QFile read(m_file.fileName());
            read.open(QIODevice::ReadOnly);
            m_text = QString::fromUtf8(read.readAll()) + s_messages;
        }
        return m_text;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&s_mutex);
        s_messages += message + QLatin1Char('\n');
    }

    QTemporaryFile m_file;
    int m_savedOut = -1;
    int m_savedErr = -1;
    QtMessageHandler m_previous = nullptr;
    QString m_text;
    static inline QMutex s_mutex;
    static inline QString s_messages;
};

} // namespace tellwick::testing
