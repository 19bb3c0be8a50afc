#include "settings/businessbrand.h"

#include "service/servicehttp.h"
#include "settings/settingstexts.h"
#include "store/keyvaluestore.h"

#include <QPointer>
#include <QUrl>

namespace tellwick {

using settings_texts::optionalText;

namespace {

json::Json textOrNull(const std::optional<QString> &text)
{
    return text ? json::Json(json::utf8(*text)) : json::Json(nullptr);
}

// A stored member: text or none; anything else makes the record unreadable.
bool storedText(const json::Json &record, const char *key, std::optional<QString> &out)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_string())
        return false;
    out = json::qstr(it->get<std::string>());
    return true;
}

} // namespace

BusinessBrand::BusinessBrand(ServiceHttp &http, KeyValueStore &store, LogWriter log, MountedCheck mounted,
                             QObject *parent)
    : QObject(parent),
      m_http(http),
      m_store(store),
      m_log(std::move(log)),
      m_mounted(std::move(mounted))
{
    connect(&m_colours, &BrandColours::changed, this, &BusinessBrand::changed);
}

BusinessBrand::Record BusinessBrand::record() const
{
    return {m_name, m_logoUrl, m_colours.accentText(), m_colours.background(), m_updatedAt};
}

QString BusinessBrand::businessName() const
{
    const QString name = m_name.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("Tellwick") : name;
}

void BusinessBrand::setName(const std::optional<QString> &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void BusinessBrand::setLogo(const std::optional<QByteArray> &bytes)
{
    if (bytes == m_logo)
        return;
    m_logo = bytes;
    m_logoImage = bytes ? QImage::fromData(*bytes) : QImage();
    Q_EMIT changed();
}

void BusinessBrand::setRecord(const Record &record)
{
    m_name = record.name;
    m_logoUrl = record.logoUrl;
    m_updatedAt = record.updatedAt;
    const QSignalBlocker quiet(&m_colours);
    m_colours.setAccentText(record.accent);
    m_colours.setBackground(record.background);
}

QString BusinessBrand::recordText(const Record &record)
{
    json::Json out = json::Json::object();
    out["name"] = textOrNull(record.name);
    out["logo_url"] = textOrNull(record.logoUrl);
    out["accent"] = textOrNull(record.accent);
    out["background"] = textOrNull(record.background);
    out["updated_at"] = textOrNull(record.updatedAt);
    return json::dump(out);
}

QCoro::Task<> BusinessBrand::restoreBrand()
{
    QPointer<BusinessBrand> self(this);
    const std::optional<QString> text = co_await m_store.getString(QString::fromLatin1(store_keys::Brand));
    const std::optional<QString> logoText = co_await m_store.getString(QString::fromLatin1(store_keys::BrandLogo));
    if (!self || !m_mounted() || !text)
        co_return;
    const std::optional<json::Json> stored = json::parse(*text);
    if (!stored || !stored->is_object())
        co_return;
    Record record;
    if (!storedText(*stored, "name", record.name) || !storedText(*stored, "logo_url", record.logoUrl)
        || !storedText(*stored, "accent", record.accent) || !storedText(*stored, "background", record.background)
        || !storedText(*stored, "updated_at", record.updatedAt))
        co_return;
    setRecord(record);
    std::optional<QByteArray> logo;
    if (logoText) {
        const auto decoded =
            QByteArray::fromBase64Encoding(logoText->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            logo = *decoded;
    }
    m_logo = logo;
    m_logoImage = logo ? QImage::fromData(*logo) : QImage();
    Q_EMIT m_colours.changed();
}

QCoro::Task<> BusinessBrand::applyBrand(json::Json brand)
{
    if (!brand.is_object())
        brand = nullptr;
    Record record;
    if (brand.is_object()) {
        record.name = optionalText(brand, "name");
        record.logoUrl = optionalText(brand, "logo_url");
        record.accent = optionalText(brand, "accent");
        record.background = optionalText(brand, "background");
        if (const auto it = brand.find("updated_at"); it != brand.end() && !it->is_null())
            record.updatedAt = it->is_string() ? json::qstr(it->get<std::string>()) : json::dump(*it);
    }
    if (record == this->record())
        co_return;

    setRecord(record);
    if (!record.logoUrl) {
        m_logo.reset();
        m_logoImage = QImage();
    }
    Q_EMIT m_colours.changed();

    QPointer<BusinessBrand> self(this);
    co_await saveBrand();
    if (!self || !record.logoUrl)
        co_return;
    co_await fetchBrandLogo(*record.logoUrl);
}

QCoro::Task<> BusinessBrand::fetchBrandLogo(QString address)
{
    if (m_fetchingLogo)
        co_return; // the running download fetches a changed brand's logo next
    m_fetchingLogo = true;

    QPointer<BusinessBrand> self(this);
    for (;;) {
        const std::optional<QString> brandLogo = m_logoUrl;
        const HttpReply reply = co_await m_http.get(QUrl(address), {}, LogoTimeout);
        if (!self)
            co_return;
        // The brand changed while it came: it is not the brand's logo now.
        const bool stale = m_logoUrl != brandLogo;
        if (!stale) {
            if (reply.failure) {
                m_log(QStringLiteral("Business logo unreachable: ") + *reply.failure);
            } else if (reply.status != 200 || reply.body.size() > MaxLogoBytes) {
                m_log(QStringLiteral("Business logo: HTTP ") + QString::number(reply.status));
            } else if (m_mounted()) {
                setLogo(reply.body);
                co_await saveBrand();
                if (!self)
                    co_return;
            }
        }
        if (!stale || !m_logoUrl || !m_mounted())
            break;
        address = *m_logoUrl;
    }
    m_fetchingLogo = false;
}

QCoro::Task<> BusinessBrand::reset()
{
    setRecord({});
    m_logo.reset();
    m_logoImage = QImage();
    Q_EMIT m_colours.changed();
    auto record = m_store.remove(QString::fromLatin1(store_keys::Brand));
    auto logo = m_store.remove(QString::fromLatin1(store_keys::BrandLogo));
    co_await record;
    co_await logo;
}

QCoro::Task<> BusinessBrand::saveBrand()
{
    // Both writes are started before either is awaited: the store keeps
    // their order.
    auto record = m_store.setString(QString::fromLatin1(store_keys::Brand), recordText(this->record()));
    auto logo = m_logo
        ? m_store.setString(QString::fromLatin1(store_keys::BrandLogo), QString::fromLatin1(m_logo->toBase64()))
        : m_store.remove(QString::fromLatin1(store_keys::BrandLogo));
    co_await record;
    co_await logo;
}

} // namespace tellwick
