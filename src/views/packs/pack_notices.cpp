/*
 * Shows the floating notices of the pack flows, giving nullptr when there is no context widget;
 * the failure variant takes the plain notice and recolours it in the theme's danger colour.
 */
#include "views/packs/pack_notices.h"

#include "widgets/floating_notice.h"
#include "widgets/theme_colors.h"

FloatingNotice* PackNotices::show(QWidget* context, const QString& text) {
    return context ? FloatingNotice::show(context, text) : nullptr;
}

FloatingNotice* PackNotices::showFailure(QWidget* context, const QString& text) {
    FloatingNotice* notice = show(context, text);
    if (notice) {
        notice->setProperty("danger", true);
        // The colour is read once, at the moment of showing.
        notice->setStyleSheet(QStringLiteral("FloatingNotice { background: %1; } QLabel { color: #ffffff; }")
                                  .arg(ThemeColors::current().danger.name()));
    }
    return notice;
}
