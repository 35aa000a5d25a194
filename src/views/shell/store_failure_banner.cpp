/*
 * Shows a text band while the watched store reports failing writes and hides it otherwise. The
 * store's change signal leads to one update step, which reads the current state afresh, sets text
 * and style, and then switches visibility. A palette change restyles the band only during a
 * failure; one that comes while it is hidden is picked up by the next failing update.
 */
#include "views/shell/store_failure_banner.h"

#include "core/utils/text_formats.h"
#include "platform/store_health.h"
#include "widgets/repolish.h"
#include "widgets/theme_colors.h"

#include <QEvent>

StoreFailureBanner::StoreFailureBanner(StoreHealth* health, QWidget* parent) : QLabel(parent), _health(health) {
    setObjectName(QStringLiteral("storeFailureBanner"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setContentsMargins(12, 8, 12, 8);
    setAttribute(Qt::WA_StyledBackground, true);
    if (_health)
        connect(_health, &StoreHealth::changed, this, &StoreFailureBanner::_update);
    // Covers a failure that began before the banner existed, and otherwise hides it explicitly so
    // that showing the parent does not reveal it.
    _update();
}

QString StoreFailureBanner::textFor(const QString& reason, const QDateTime& since) {
    QString cause = reason.trimmed();
    // The sentence supplies its own full stop, so "disk full.." goes in as "disk full".
    while (cause.endsWith(QLatin1Char('.')))
        cause.chop(1);
    // Both values go into a single arg call, so a "%2" inside the reason stays as text and is not
    // filled in with the time.
    return QStringLiteral(
               "Quenvix could not save its data: %1. Free space or check the profile folder; what changed "
               "since %2 is not on disk.")
        .arg(cause, TextFormats::timeOfDay(since.time()));
}

void StoreFailureBanner::_update() {
    const bool failing = _health && _health->isFailing();
    if (failing) {
        const QString text = textFor(_health->reason(), _health->failingSince());
        setText(text);
        setAccessibleName(text);
        _restyle();
    }
    setVisible(failing);
}

void StoreFailureBanner::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Styled only while it has something to tell: a sheet of its own costs
    // a parse and a polish, at start-up too, for a banner nobody sees.
    if (event->type() == QEvent::PaletteChange && _health && _health->isFailing())
        _restyle();
}

void StoreFailureBanner::_restyle() {
    const AppThemeConfig& theme = ThemeColors::current();
    // The selector matches the object name set in the constructor; the two must change together.
    const QString style = QStringLiteral("#storeFailureBanner { background: %1; color: %2; font-weight: 600; }")
                              .arg(theme.danger.name(), QColor(Qt::white).name());
    setStyleSheetIfChanged(this, style);
}
