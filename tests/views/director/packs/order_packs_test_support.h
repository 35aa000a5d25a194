/*
 * Supplies orders and packs with recognisable values, a lookup by id, and a desk that starts the
 * services and shows a page stack. Items from directive() go into pack(), and installed() reads a
 * pack back from the engine for comparison. The last two helpers report what the window shows.
 */
#pragma once

// Shared by the order-pack screen tests: fixture services without the
// built-in packs, directives and packs with every field set, and a window
// with a page stack for the studio.

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "support/screen_fixture.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"
#include "widgets/page_stack.h"

#include <QApplication>

#include <memory>

namespace packstest {

// The directive editor tests count on these values, among them 300 s, 30 min, a cooldown of 6, 15
// and 5 tokens, the tag and the mat, so a change here changes their expected results.
inline OrderItem directive(const QString& id, const QString& title, qint64 tier = 2, bool randomDraw = true) {
    return OrderItem{.id = id,
                     .title = title,
                     .description = QStringLiteral("Hold it steady."),
                     .category = QStringLiteral("Posture"),
                     .tier = tier,
                     .durationType = DurationType::actionTimer,
                     .actionDurationSeconds = 300,
                     .durationMinutes = 30,
                     .cooldownHours = 6,
                     .verificationType = VerificationType::noteProof,
                     .rewardTokens = 15,
                     .penaltyTokens = 5,
                     .isMandatory = true,
                     .allowRandomDraw = randomDraw,
                     .tags = {QStringLiteral("core")},
                     .requiredEquipment = {QStringLiteral("Mat")}};
}

// The creation time is fixed, so comparisons do not depend on the clock.
inline OrderPack pack(const QString& id, const QString& title, const QList<OrderItem>& orders) {
    return OrderPack{.id = id,
                     .title = title,
                     .description = QStringLiteral("A pack for tests."),
                     .author = QStringLiteral("Morgan"),
                     .version = QStringLiteral("2.4.1"),
                     .createdAt = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)),
                     .isEnabled = false,
                     .tags = {QStringLiteral("imported"), QStringLiteral("posture")},
                     .orders = orders};
}

// Returns a copy, so a result fetched before a change can be compared with one fetched after it.
inline std::optional<OrderPack> installed(AppServices* services, const QString& id) {
    for (const OrderPack& p : services->engine()->packs())
        if (p.id == id)
            return p;
    return std::nullopt;
}

// An empty result also serves as the check that nothing was announced.
inline QString noticeText(QWidget* window) {
    FloatingNotice* notice = FloatingNotice::current(window);
    return notice ? notice->text() : QString();
}

inline OverlayPanel* topPanel(QWidget* window) {
    OverlayDialogHost* host = OverlayDialogHost::existing(window);
    return host ? host->topPanel() : nullptr;
}

// Fixture services with an empty library, and a shown page stack to put screens on.
struct PacksDesk {
    // The stack is declared last and so destroyed first, while the fixture behind the services
    // still exists.
    ScreenFixture fixture;
    AppServices* services = nullptr;
    std::unique_ptr<PageStack> stack;

    explicit PacksDesk(int width = 1000, int height = 800) {
        services = fixture.start();
        // The loop walks its own list, because deletePack() changes the engine's packs during it.
        const QList<OrderPack> builtIn = services->engine()->packs();
        for (const OrderPack& p : builtIn)
            services->engine()->deletePack(p.id);
        stack = std::make_unique<PageStack>();
        // A plain widget serves as the bottom page on which the screens are put.
        stack->setRootPage(new QWidget);
        ScreenFixture::showAt(stack.get(), width, height);
    }
};

}  // namespace packstest
