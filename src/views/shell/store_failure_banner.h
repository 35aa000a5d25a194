#pragma once

#include <QLabel>
#include <QPointer>

class StoreHealth;

// The band across the top of the window while the store's writes fail: it
// says why, what to do, and since when changes are not on disk, and goes as
// soon as a later write succeeds.
class StoreFailureBanner : public QLabel {
    Q_OBJECT
public:
    // Without a health to watch, the banner never shows.
    explicit StoreFailureBanner(StoreHealth* health, QWidget* parent = nullptr);

    // The text for a failure with this reason that began at `since`.
    static QString textFor(const QString& reason, const QDateTime& since);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _update();
    void _restyle();

    QPointer<StoreHealth> _health;
};
