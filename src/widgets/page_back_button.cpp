/*
 * Sets up a flat arrow button that turns a click into PageStack::back().
 */
#include "widgets/page_back_button.h"

#include "widgets/icons.h"
#include "widgets/page_stack.h"

PageBackButton::PageBackButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("pageBack"));
    setAccessibleName(QStringLiteral("Back"));
    setToolTip(QStringLiteral("Back"));
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setIcon(Icons::icon(QStringLiteral("arrow_back"), ThemeRole::textPrimary));
    // The stack is looked up at each click, so the button can be built before its page is pushed.
    connect(this, &QToolButton::clicked, this, [this] {
        if (PageStack* stack = PageStack::of(this))
            stack->back();
    });
}
