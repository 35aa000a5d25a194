/*
 * Gives tests plain functions that build rewards and packs, read the engine's lists back by id,
 * redeem, and press buttons by object name. The lookups by id return copies, so a result shows the
 * state at the time of the call and must be fetched again after a change. The notice and panel
 * lookups take the window and give an empty text or null when nothing is there.
 */
#pragma once

// Shared by the reward-pack screen tests: a pack of the test's own, redemptions
// made through the engine, and the notice and dialog of the window.

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace rewardtest {

inline RewardItem reward(const QString& title, qint64 cost, bool approval = true) {
    return RewardItem{.title = title,
                      .description = title + QStringLiteral(" described"),
                      .cost = cost,
                      .category = QStringLiteral("Break"),
                      .requiresDirectorApproval = approval};
}

inline RewardPack pack(const QString& id, const QString& title, QList<RewardItem> rewards, bool enabled = true) {
    return RewardPack{.id = id,
                      .title = title,
                      .description = QStringLiteral("About ") + title,
                      .author = QStringLiteral("Mira"),
                      .isEnabled = enabled,
                      .rewards = std::move(rewards)};
}

inline std::optional<RewardPack> installed(AppServices* services, const QString& id) {
    for (const RewardPack& p : services->engine()->rewardPacks())
        if (p.id == id)
            return p;
    return std::nullopt;
}

inline std::optional<ActiveRedemption> redemption(AppServices* services, const QString& id) {
    for (const ActiveRedemption& r : services->engine()->redemptions())
        if (r.id == id)
            return r;
    return std::nullopt;
}

// Redeems through the engine as the Player's shop would; the new redemption's id.
inline QString redeem(AppServices* services, const RewardItem& item, const QString& note = {}) {
    // An empty note is passed as no note at all; a refused redemption gives an empty id.
    if (!services->engine()->redeemReward(item, note.isEmpty() ? std::nullopt : std::optional<QString>(note)))
        return {};
    // Relies on the engine putting the newest redemption first.
    return services->engine()->redemptions().first().id;
}

inline QString noticeText(QWidget* window) {
    FloatingNotice* notice = FloatingNotice::current(window);
    return notice ? notice->text() : QString();
}

inline OverlayPanel* topPanel(QWidget* window) {
    OverlayDialogHost* host = OverlayDialogHost::existing(window);
    return host ? host->topPanel() : nullptr;
}

// Finds only QAbstractButton children, so a label needs another way to be clicked. A failed check
// returns from this helper alone, and the calling test goes on, already marked as failed.
inline void click(QWidget* root, const char* objectName) {
    QApplication::processEvents();  // a widget just shown is laid out first
    auto* button = root->findChild<QAbstractButton*>(QString::fromLatin1(objectName));
    QVERIFY2(button, objectName);
    QVERIFY2(button->isVisible(), objectName);
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace rewardtest
