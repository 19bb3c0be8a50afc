#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

// An editable text with its own change notices: the model behind one input
// field. Screens bind to `text`; logic reads and writes it. Released at
// shut-down, after which it ignores writes.
class TextField : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Text fields belong to the main screen state")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    explicit TextField(QString text = {}, QObject *parent = nullptr) : QObject(parent), m_text(std::move(text)) {}

    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        if (m_released || text == m_text)
            return;
        m_text = text;
        Q_EMIT textChanged();
    }
    Q_INVOKABLE void clear() { setText(QString()); }
    void release() { m_released = true; }
    bool isReleased() const { return m_released; }

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    bool m_released = false;
};

} // namespace tellwick
