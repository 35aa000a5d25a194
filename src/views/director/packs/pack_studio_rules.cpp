/*
 * Converts between a stored pack and the working copy being edited, and compares the two. `from`
 * gives the starting values, `build` turns the draft into a pack to store, and `hasUnsavedChanges`
 * tells whether the two still agree. An absent pack means a new one throughout. No state is kept,
 * so each answer depends on the arguments and the draft alone.
 */
#include "views/director/packs/pack_studio_rules.h"

PackStudioDraft PackStudioDraft::from(const std::optional<OrderPack>& pack) {
    if (!pack)
        return {.author = QStringLiteral("Director")};
    return {.title = pack->title, .description = pack->description, .author = pack->author, .orders = pack->orders};
}

OrderPack PackStudioDraft::build(const std::optional<OrderPack>& edited, const QDateTime& now) const {
    const QString trimmedAuthor = author.trimmed();
    OrderPack pack{.title = title.trimmed(),
                   .description = description.trimmed(),
                   .author = trimmedAuthor.isEmpty() ? QStringLiteral("Director") : trimmedAuthor,
                   .createdAt = now,
                   .orders = orders};
    if (edited) {
        // What the studio does not show stays as it was.
        pack.id = edited->id;
        pack.createdAt = edited->createdAt;
        pack.isEnabled = edited->isEnabled;
        pack.version = edited->version;
        pack.tags = edited->tags;
    }
    return pack;
}

bool PackStudioDraft::differs(const OrderItem& a, const OrderItem& b) {
    // Equipment is compared as joined text, so its order counts: "rope, mat" differs from "mat,
    // rope".
    return a.id != b.id || a.title != b.title || a.description != b.description || a.tier != b.tier ||
           a.durationType != b.durationType || a.actionDurationSeconds != b.actionDurationSeconds ||
           a.durationMinutes != b.durationMinutes || a.verificationType != b.verificationType ||
           a.rewardTokens != b.rewardTokens || a.penaltyTokens != b.penaltyTokens ||
           a.allowRandomDraw != b.allowRandomDraw || a.category != b.category ||
           a.requiredEquipment.join(QLatin1Char(',')) != b.requiredEquipment.join(QLatin1Char(','));
}

bool PackStudioDraft::hasUnsavedChanges(const std::optional<OrderPack>& edited) const {
    if (!edited)
        return !title.trimmed().isEmpty() || !description.trimmed().isEmpty() || !orders.isEmpty();
    if (title.trimmed() != edited->title.trimmed() || description.trimmed() != edited->description.trimmed() ||
        author.trimmed() != edited->author.trimmed() || orders.size() != edited->orders.size())
        return true;
    // Equal sizes were established above, so the index is valid in both lists. Comparison goes by
    // position, so a mere reordering counts as a change because the ids no longer line up.
    for (qsizetype i = 0; i < orders.size(); ++i)
        if (differs(orders[i], edited->orders[i]))
            return true;
    return false;
}

QList<OrderItem> PackStudioDraft::moved(QList<OrderItem> orders, qsizetype from, qsizetype dropPosition) {
    if (from < 0 || from >= orders.size() || dropPosition < 0 || dropPosition > orders.size())
        return orders;
    // Taking the item out shifts later ones down by one. In A B C D, moving 1 to drop position 3
    // inserts at 2 and gives A C B D; moving 3 to 1 inserts at 1 and gives A D B C.
    const qsizetype target = dropPosition > from ? dropPosition - 1 : dropPosition;
    const OrderItem item = orders.takeAt(from);
    orders.insert(target, item);
    return orders;
}
