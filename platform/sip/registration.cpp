#include "sip/registration.h"

#include "sip/nameaddr.h"
#include "sip/sipuri.h"

namespace tellwick::sip {

Registration::Registration(CoreContext &context)
    : m_context(context),
      m_auth(DigestCredentials{context.config.authUser, context.config.password},
             [&context] { return context.builder.random(16); }),
      m_callId(context.builder.newCallId()), m_fromTag(context.builder.newTag())
{
}

std::string Registration::requestUri() const
{
    const auto aor = SipUri::parse(m_context.config.aor);
    if (!aor)
        return m_context.config.aor;
    std::string uri = aor->scheme() == SipUri::Scheme::Sips ? "sips:" : "sip:";
    uri += aor->host();
    if (aor->port())
        uri += ":" + std::to_string(*aor->port());
    return uri;
}

void Registration::start(Millis now)
{
    m_state = State::Registering;
    m_retried423 = false;
    m_refreshAt.reset();
    send(m_context.config.registerExpires, now);
}

void Registration::unregister(Millis now)
{
    m_refreshAt.reset();
    if (!m_context.transportUp || (m_state == State::Idle && !m_registered)) {
        m_state = State::Idle;
        m_registered = false;
        m_context.emit(event::Unregistered{});
        return;
    }
    m_state = State::Unregistering;
    send(0, now);
}

void Registration::forget()
{
    m_state = State::Idle;
    m_registered = false;
    m_refreshAt.reset();
    ++m_attempt;
}

void Registration::tick(Millis now)
{
    if (m_refreshAt && *m_refreshAt <= now) {
        m_refreshAt.reset();
        m_state = State::Registering;
        m_retried423 = false;
        send(m_context.config.registerExpires, now);
    }
}

void Registration::send(int expires, Millis now, std::vector<SipHeader> credentials)
{
    m_expires = expires;
    const std::string uri = requestUri();
    RequestBuilder::Fields fields;
    fields.method = "REGISTER";
    fields.requestUri = uri;
    fields.from = m_context.builder.localAddress(m_fromTag);
    fields.to = "<" + m_context.config.aor + ">";
    fields.callId = m_callId;
    fields.cseq = ++m_cseq;
    fields.contact = true;
    fields.headers.push_back({"Expires", std::to_string(expires)});
    // A retry carries the answer to the challenge; other requests reuse the
    // nonces already known.
    if (credentials.empty())
        credentials = m_auth.authorize("REGISTER", uri);
    for (SipHeader &h : credentials)
        fields.headers.push_back(std::move(h));
    const std::uint64_t attempt = ++m_attempt;
    m_context.clients.start(m_context.builder.request(fields), now, [this, attempt](const SipMessage *r, Millis t) {
        if (attempt == m_attempt)
            onResponse(r, t);
    });
}

void Registration::onResponse(const SipMessage *response, Millis now)
{
    const bool unregistering = m_state == State::Unregistering;
    if (!response) {
        if (unregistering) {
            m_state = State::Idle;
            m_registered = false;
            m_context.emit(event::Unregistered{});
        } else {
            fail("Request timeout");
        }
        return;
    }
    const int status = response->statusCode();
    if (status < 200)
        return;
    const std::string statusText = std::to_string(status) + " " + response->reasonPhrase();

    if (status < 300) {
        m_auth.accepted();
        if (unregistering) {
            m_state = State::Idle;
            m_registered = false;
            m_context.emit(event::Unregistered{});
            return;
        }
        const int granted = grantedExpires(*response);
        m_state = State::Idle;
        m_registered = true;
        if (granted > 0)
            m_refreshAt = now + Millis(std::int64_t(granted) * 1000 / 2);
        m_context.emit(event::Registered{granted});
        return;
    }

    if (status == 401 || status == 407) {
        const auto result = m_auth.respond(*response, "REGISTER", requestUri());
        if (result.ok() && !result.headers.empty()) {
            send(m_expires, now, result.headers);
            return;
        }
        if (unregistering) {
            m_state = State::Idle;
            m_registered = false;
            m_context.emit(event::Unregistered{});
            return;
        }
        fail("Authentication failed (" + statusText + ")");
        return;
    }

    if (status == 423 && !unregistering && !m_retried423) {
        const auto minExpires = response->header("Min-Expires");
        const auto value = minExpires ? text::parseNumber(text::trim(*minExpires), 0x7fffffff) : std::nullopt;
        if (value && int(*value) > m_expires) {
            m_retried423 = true;
            send(int(*value), now);
            return;
        }
    }

    if (unregistering) {
        m_state = State::Idle;
        m_registered = false;
        m_context.emit(event::Unregistered{});
        return;
    }
    fail(statusText);
}

void Registration::fail(std::string cause)
{
    m_state = State::Idle;
    m_registered = false;
    m_refreshAt.reset();
    m_context.emit(event::RegistrationFailed{std::move(cause)});
}

int Registration::grantedExpires(const SipMessage &response) const
{
    const auto ours = SipUri::parse(m_context.builder.contactUri());
    for (std::string_view v : response.headerValues("Contact")) {
        const auto contact = NameAddr::parse(v);
        if (!contact || !contact->uri() || !ours)
            continue;
        const SipUri &uri = *contact->uri();
        if (uri.user() != ours->user() || !text::equalsIgnoreCase(uri.host(), ours->host()))
            continue;
        if (const Param *p = contact->param("expires"); p && p->value)
            if (const auto n = text::parseNumber(*p->value, 0x7fffffff))
                return int(*n);
    }
    if (const auto expires = response.header("Expires"))
        if (const auto n = text::parseNumber(text::trim(*expires), 0x7fffffff))
            return int(*n);
    return m_expires;
}

} // namespace tellwick::sip
