#pragma once

#include "settings/editdialog.h"
#include "ui/textfield.h"

namespace tellwick {

class LineSettings;

// The own mobile number dialog: the number colleagues' phones know this
// line by, or none ("Stop sharing").
class MobileEditor : public EditDialog
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the line settings")
    Q_PROPERTY(tellwick::TextField *mobile READ mobile CONSTANT)
    Q_PROPERTY(bool canStopSharing READ canStopSharing NOTIFY changed)
public:
    explicit MobileEditor(LineSettings &settings, QObject *parent = nullptr);

    TextField *mobile() { return &m_mobile; }
    bool canStopSharing() const;

    Q_INVOKABLE void open();
    Q_INVOKABLE void save();
    Q_INVOKABLE void stopSharing();
    void reset() override
    {
        m_mobile.clear();
        EditDialog::reset();
    }

private:
    LineSettings &m_settings;
    TextField m_mobile;
};

} // namespace tellwick
