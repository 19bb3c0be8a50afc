#pragma once

// A call of the line without a line: what the call lifecycle and the screens
// see of a call, with every operation recorded instead of sent.

#include "sip/activecall.h"

#include <QStringList>

namespace tellwick::testing {

class FakeCall : public ActiveCall
{
public:
    explicit FakeCall(CallDirection direction = CallDirection::Outgoing, QString identity = QStringLiteral("1002"),
                      bool video = false)
        : m_direction(direction), m_identity(std::move(identity)), m_video(video)
    {
    }

    CallDirection direction() const override { return m_direction; }
    QString remoteIdentity() const override { return m_identity; }
    bool remoteHasVideo() const override { return m_video; }

    QCoro::Task<QString> answer(CallOptions options) override
    {
        sent << (options.video ? QStringLiteral("answer video") : QStringLiteral("answer"));
        co_return QString(failWith); // a copy: QCoro moves from a non-const lvalue
    }
    QString hangup() override { return record(QStringLiteral("hangup")); }
    QString reject(int status, const QString &reason) override
    {
        return record(QStringLiteral("reject %1 ").arg(status) + reason);
    }
    QString hold() override { return record(QStringLiteral("hold")); }
    QString unhold() override { return record(QStringLiteral("unhold")); }
    QString mute(bool, bool) override { return record(QStringLiteral("mute")); }
    QString unmute(bool, bool) override { return record(QStringLiteral("unmute")); }
    QString sendDtmf(QChar tone) override { return record(QStringLiteral("dtmf ") + tone); }
    QString refer(const QString &target) override { return record(QStringLiteral("refer ") + target); }
    QCoro::Task<std::optional<StatsResult>> statistics() override
    {
        ++statsAsked;
        co_return std::optional<StatsResult>(stats);
    }

    // What was asked of the call, in order.
    QStringList sent;
    // The error every operation answers with; empty for success.
    QString failWith;
    // What statistics() answers (none: no media connection yet), and how
    // often it was asked.
    std::optional<StatsResult> stats = StatsResult{};
    int statsAsked = 0;

private:
    QString record(const QString &what)
    {
        sent << what;
        return failWith;
    }

    CallDirection m_direction;
    QString m_identity;
    bool m_video;
};

} // namespace tellwick::testing
