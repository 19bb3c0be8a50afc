#pragma once

// A stream of tracks that stand for a microphone and a camera, without any
// media behind them.

#include "media/peerconnection.h"

#include <memory>

namespace tellwick::testing {

class FakeTrack final : public MediaTrack
{
public:
    explicit FakeTrack(QString kind) : m_kind(std::move(kind)) {}
    QString kind() const override { return m_kind; }
    QString id() const override { return m_kind; }
    bool enabled() const override { return true; }
    void setEnabled(bool) override {}
    void stop() override {}
    bool stopped() const override { return false; }

private:
    QString m_kind;
};

// An audio track, and a video track when `video`.
inline std::shared_ptr<MediaStream> fakeStream(bool video, const QString &id = QStringLiteral("s"))
{
    auto s = std::make_shared<MediaStream>(id);
    s->addTrack(std::make_shared<FakeTrack>(QStringLiteral("audio")));
    if (video)
        s->addTrack(std::make_shared<FakeTrack>(QStringLiteral("video")));
    return s;
}

} // namespace tellwick::testing
