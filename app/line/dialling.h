#pragma once

#include "shell/textfield.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tellwick {

// The number being dialled and the preparations for placing calls.
class Dialling : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(tellwick::TextField *number READ number CONSTANT)
public:
    explicit Dialling(QObject *parent = nullptr) : QObject(parent) {}

    TextField *number() { return &m_number; }
    // Asks for the microphone early so the first call does not wait for it;
    // arrives with the media engine.
    QCoro::Task<> primeMicrophone() { co_return; }
    void release() { m_number.release(); }

private:
    TextField m_number;
};

} // namespace tellwick
