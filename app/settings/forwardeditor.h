#pragma once

#include "settings/editdialog.h"
#include "ui/textfield.h"

namespace tellwick {

class TransferSettings;

// The forward number dialog. Removing a forward number that is set (with
// "Clear", or by saving an empty field) is asked about first.
class ForwardEditor : public EditDialog
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the line settings")
    Q_PROPERTY(tellwick::TextField *number READ number CONSTANT)
    Q_PROPERTY(bool canClear READ canClear NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
    Q_PROPERTY(bool confirming READ confirming NOTIFY changed)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY changed)
public:
    explicit ForwardEditor(TransferSettings &transfer, QObject *parent = nullptr);

    TextField *number() { return &m_number; }
    // "Clear" is offered while a forward number is set.
    bool canClear() const;
    QString saveLabel() const { return saving() ? QStringLiteral("Saving...") : QStringLiteral("Save"); }
    // The question before the forward number goes is up.
    bool confirming() const { return m_confirming; }
    QString confirmText() const;

    Q_INVOKABLE void open();
    // Saves the field's trimmed text.
    Q_INVOKABLE void save() { submit(m_number.text().trimmed()); }
    // Removes the forward number.
    Q_INVOKABLE void clear() { submit(std::nullopt); }
    // The answer to the question: "Remove" (true) or "Keep it" (false, also
    // when the question is dismissed).
    Q_INVOKABLE void answerClear(bool remove);

    void submit(const std::optional<QString> &number);
    void reset() override;

private:
    QCoro::Task<> write(const std::optional<QString> &number);

    TransferSettings &m_transfer;
    TextField m_number;
    bool m_confirming = false;
    std::optional<QString> m_pending;
};

} // namespace tellwick
