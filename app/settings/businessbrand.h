#pragma once

#include "core/jsonutil.h"
#include "records/hooks.h"
#include "ui/brandcolours.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace tellwick {

class KeyValueStore;
class ServiceHttp;

namespace store_keys {
inline constexpr const char *Brand = "tellwick.softphone.brand";
inline constexpr const char *BrandLogo = "tellwick.softphone.brand.logo";
} // namespace store_keys

// The business brand: its name, logo and colours as the line status gives
// them, kept in the store so that the program looks like the business from
// the start, before the service answers.
class BusinessBrand : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxLogoBytes = 409'600;
    static constexpr auto LogoTimeout = std::chrono::seconds(15);

    // The brand record's five members, each text or none.
    struct Record {
        std::optional<QString> name;
        std::optional<QString> logoUrl;
        std::optional<QString> accent;
        std::optional<QString> background;
        std::optional<QString> updatedAt;
        bool operator==(const Record &) const = default;
    };

    BusinessBrand(ServiceHttp &http, KeyValueStore &store, LogWriter log, MountedCheck mounted,
                  QObject *parent = nullptr);

    Record record() const;
    const std::optional<QByteArray> &logo() const { return m_logo; }
    bool fetchingLogo() const { return m_fetchingLogo; }
    // The accent colour and background; the look reads them.
    BrandColours &colours() { return m_colours; }

    // The name shown beside the business mark: the name, trimmed, or
    // "Tellwick" when it is missing or blank.
    QString businessName() const;
    // The logo when its bytes decode as an image.
    bool hasLogoImage() const { return !m_logoImage.isNull(); }
    QImage logoImage() const { return m_logoImage; }

    void setName(const std::optional<QString> &name);
    void setLogo(const std::optional<QByteArray> &bytes);

    // Reads the stored brand back. A record that is not a JSON object of
    // texts changes nothing; a logo that is not Base64 leaves no logo.
    QCoro::Task<> restoreBrand();
    // Takes the status reply's "brand" member (anything but an object counts
    // as null). An unchanged brand does nothing; a changed one is stored and
    // its logo fetched. A brand without a logo address drops the logo.
    QCoro::Task<> applyBrand(json::Json brand);
    // Downloads the logo at `address` (a plain GET, at most MaxLogoBytes,
    // within LogoTimeout) and stores it. One download at a time: another
    // while one runs is dropped, but when the brand changed meanwhile, what
    // came is not taken and the new brand's logo is fetched next. Failures
    // are logged; the old logo stays.
    QCoro::Task<> fetchBrandLogo(QString address);
    // Forgets the brand, here and in the store (another line is in use).
    QCoro::Task<> reset();
    // Writes the record and the logo (or removes the logo key). Store
    // failures are ignored.
    QCoro::Task<> saveBrand();

    // The stored form of a record: its members in a fixed order, each text
    // or null.
    static QString recordText(const Record &record);

Q_SIGNALS:
    void changed();

private:
    void setRecord(const Record &record);

    ServiceHttp &m_http;
    KeyValueStore &m_store;
    LogWriter m_log;
    MountedCheck m_mounted;
    std::optional<QString> m_name;
    std::optional<QString> m_logoUrl;
    BrandColours m_colours;
    std::optional<QString> m_updatedAt;
    std::optional<QByteArray> m_logo;
    QImage m_logoImage; // m_logo decoded; null when absent or undecodable
    bool m_fetchingLogo = false;
};

} // namespace tellwick
