#pragma once

#include "records/hooks.h"
#include "settings/answermode.h"
#include "settings/businessbrand.h"
#include "settings/forwardeditor.h"
#include "settings/mobileeditor.h"
#include "settings/staffeditor.h"
#include "settings/transfersettings.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace tellwick {

class KeyValueStore;
class LineApi;

// The line's settings on the service, read once a moment after start: the
// answer mode, the transfer settings (for a line with a public number), the
// user's own mobile number as colleagues see it, and the business brand.
// Nothing here polls; every write shows only once the service accepted it.
class LineSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(tellwick::AnswerMode *answerMode READ answerMode CONSTANT)
    Q_PROPERTY(tellwick::TransferSettings *transfer READ transfer CONSTANT)
    Q_PROPERTY(tellwick::ForwardEditor *forwardEditor READ forwardEditor CONSTANT)
    Q_PROPERTY(tellwick::StaffEditor *staffEditor READ staffEditor CONSTANT)
    Q_PROPERTY(tellwick::MobileEditor *mobileEditor READ mobileEditor CONSTANT)
    Q_PROPERTY(int ringSeconds READ ringSeconds NOTIFY changed)
    Q_PROPERTY(bool mobileShown READ mobileKnown NOTIFY changed)
    Q_PROPERTY(QString myMobileText READ myMobileText NOTIFY changed)
    Q_PROPERTY(bool agentSectionsShown READ agentSectionsShown NOTIFY changed)
    Q_PROPERTY(QStringList shownModes READ shownModes NOTIFY changed)
    Q_PROPERTY(QString upgradeNote READ upgradeNote NOTIFY changed)
    Q_PROPERTY(QString businessName READ businessName NOTIFY changed)
    Q_PROPERTY(bool hasBrandLogo READ hasBrandLogo NOTIFY changed)
    Q_PROPERTY(QImage brandLogoImage READ brandLogoImage NOTIFY changed)
public:
    LineSettings(LineApi &api, KeyValueStore &store, LogWriter log, MountedCheck mounted, QObject *parent = nullptr);

    AnswerMode *answerMode() { return &m_answerMode; }
    TransferSettings *transfer() { return &m_transfer; }
    ForwardEditor *forwardEditor() { return &m_forwardEditor; }
    StaffEditor *staffEditor() { return &m_staffEditor; }
    MobileEditor *mobileEditor() { return &m_mobileEditor; }
    BusinessBrand &brand() { return m_brand; }
    int ringSeconds() const { return m_answerMode.ringSeconds(); }

    bool statusLoaded() const { return m_statusLoaded; }
    const std::optional<QString> &e164() const { return m_e164; }
    const std::optional<QString> &myMobile() const { return m_myMobile; }
    // The status reply had a "mobile" member, even a null one.
    bool mobileKnown() const { return m_mobileKnown; }
    // The own mobile row's value: the number, or "Not shared".
    QString myMobileText() const;
    // The answer modes, forward number and staff list are shown until the
    // status is read, and then only for a line with a public number.
    bool agentSectionsShown() const;
    // The answer modes listed: all of them, or for a line without an agent
    // "off" and the current mode only.
    QStringList shownModes() const;
    // Above the answer modes for a line without an agent; empty otherwise.
    QString upgradeNote() const;

    // Reads "/line/status" once: the answer mode, the line's numbers, the
    // brand (applied without waiting), and for a line with a public number
    // the transfer settings. A failure changes nothing and is not retried.
    QCoro::Task<> loadAnswerMode();
    // The line registered: a status that could not be read at start (a
    // device set up after start had no line to ask for) is asked for again;
    // once it has been read, nothing more is asked.
    void lineRegistered();
    // Another line is in use, or none: everything read for the old one goes
    // (the brand from the store too), its editors close empty, and replies
    // still on their way for it are dropped. The next status read is the
    // new line's.
    void reset();
    // Saves the own mobile number ("" stops sharing); none on success, else
    // the message to show.
    QCoro::Task<std::optional<QString>> saveMyMobile(QString mobile);

    // The brand, kept by BusinessBrand.
    BrandColours &brandColours() { return m_brand.colours(); }
    QString businessName() const { return m_brand.businessName(); }
    bool hasBrandLogo() const { return m_brand.hasLogoImage(); }
    QImage brandLogoImage() const { return m_brand.logoImage(); }
    void setBrandName(const std::optional<QString> &name) { m_brand.setName(name); }
    void setBrandLogo(const std::optional<QByteArray> &bytes) { m_brand.setLogo(bytes); }
    QCoro::Task<> restoreBrand() { return m_brand.restoreBrand(); }

Q_SIGNALS:
    void changed();

private:
    LineApi &m_api;
    MountedCheck m_mounted;
    AnswerMode m_answerMode;
    TransferSettings m_transfer;
    BusinessBrand m_brand;
    ForwardEditor m_forwardEditor;
    StaffEditor m_staffEditor;
    MobileEditor m_mobileEditor;
    bool m_statusLoaded = false;
    bool m_statusAsked = false;   // the read at start has been made
    bool m_readingStatus = false; // a read is in flight
    std::optional<QString> m_e164;
    std::optional<QString> m_myMobile;
    bool m_mobileKnown = false;
    quint64 m_generation = 0; // raised by reset()
};

} // namespace tellwick
