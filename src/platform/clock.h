#pragma once

#include <QDateTime>

// "Now" for every service, so tests can set and move the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The process-wide system clock; services default to it.
    static Clock* system();
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still until it is set or advanced.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::currentDateTime()) : _now(std::move(start)) {}
    QDateTime now() const override { return _now; }
    void set(const QDateTime& at) { _now = at; }
    void advanceSeconds(qint64 seconds) { _now = _now.addSecs(seconds); }
    void advanceMSecs(qint64 msecs) { _now = _now.addMSecs(msecs); }

private:
    QDateTime _now;
};
