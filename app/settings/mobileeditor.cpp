/*
 * Fills the field from the shared number on opening and sends saves through run() to
 * LineSettings::saveMyMobile, whose message, if any, stays shown.
 */
#include "settings/mobileeditor.h"

#include "settings/linesettings.h"

namespace tellwick {

MobileEditor::MobileEditor(LineSettings &settings, QObject *parent) : EditDialog(parent), m_settings(settings)
{
    connect(&settings, &LineSettings::changed, this, &EditDialog::changed);
}

bool MobileEditor::canStopSharing() const
{
    return !m_settings.myMobile().value_or(QString()).isEmpty();
}

void MobileEditor::open()
{
    m_mobile.setText(m_settings.myMobile().value_or(QString()));
    openDialog();
}

void MobileEditor::save()
{
    LineSettings *settings = &m_settings;
    // The trimmed text is taken now, so edits during the write do not change what is sent.
    run([settings, mobile = m_mobile.text().trimmed()] { return settings->saveMyMobile(mobile); });
}

void MobileEditor::stopSharing()
{
    LineSettings *settings = &m_settings;
    run([settings] { return settings->saveMyMobile(QString()); });
}

} // namespace tellwick
