#pragma once

#include "ui/brandcolours.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace tellwick {

// The line's settings on the service: answer mode, ring time, forwarding, the
// agent's staff list, the user's mobile number and the business brand.
class LineSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(int ringSeconds READ ringSeconds NOTIFY changed)
    Q_PROPERTY(QString businessName READ businessName NOTIFY changed)
    Q_PROPERTY(bool hasBrandLogo READ hasBrandLogo NOTIFY changed)
    Q_PROPERTY(QImage brandLogoImage READ brandLogoImage NOTIFY changed)
public:
    explicit LineSettings(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_brandColours, &BrandColours::changed, this, &LineSettings::changed);
    }

    int ringSeconds() const { return m_ringSeconds; }

    // The brand's accent colour and window background; the look reads them.
    BrandColours &brandColours() { return m_brandColours; }

    // The name shown beside the business mark: the brand's name, trimmed, or
    // "Tellwick" when it is missing or blank.
    QString businessName() const
    {
        const QString name = m_brandName.value_or(QString()).trimmed();
        return name.isEmpty() ? QStringLiteral("Tellwick") : name;
    }
    // The brand logo when its bytes decode as an image.
    bool hasBrandLogo() const { return !m_brandLogoImage.isNull(); }
    QImage brandLogoImage() const { return m_brandLogoImage; }
    void setBrandName(const std::optional<QString> &name)
    {
        if (name == m_brandName)
            return;
        m_brandName = name;
        Q_EMIT changed();
    }
    void setBrandLogo(const std::optional<QByteArray> &bytes)
    {
        if (bytes == m_brandLogo)
            return;
        m_brandLogo = bytes;
        m_brandLogoImage = bytes ? QImage::fromData(*bytes) : QImage();
        Q_EMIT changed();
    }

    // Reads the answer mode from the service; arrives with the line settings.
    QCoro::Task<> loadAnswerMode() { co_return; }
    // Reads the stored brand back; arrives with the line settings.
    QCoro::Task<> restoreBrand() { co_return; }

Q_SIGNALS:
    void changed();

private:
    // Answer mode
    std::optional<QString> m_aiMode;
    int m_ringSeconds = 20;
    bool m_savingMode = false;
    std::optional<QString> m_modeError;
    std::optional<QString> m_e164;
    bool m_statusLoaded = false;
    std::optional<QString> m_myMobile;
    bool m_mobileKnown = false;
    // Transfer
    std::optional<QString> m_forwardPhone;
    std::optional<QString> m_agentName;
    QVariantList m_staff;
    bool m_transferLoaded = false;
    std::optional<QString> m_transferError;
    bool m_noAgent = false;
    // Brand
    std::optional<QString> m_brandName;
    std::optional<QString> m_brandLogoUrl;
    BrandColours m_brandColours;
    std::optional<QString> m_brandUpdatedAt;
    std::optional<QByteArray> m_brandLogo;
    QImage m_brandLogoImage; // m_brandLogo decoded; null when absent or undecodable
    bool m_fetchingLogo = false;
};

} // namespace tellwick
