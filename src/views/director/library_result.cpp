/*
 * Flattens the packs into one list of the directives that pass every filter, keeping the order of
 * the packs and of the directives within them. An unset pack or tier lets everything through.
 */
#include "views/director/library_result.h"

QList<LibraryResult> LibraryResult::filter(const QList<OrderPack>& packs, const QString& searchText,
                                           std::optional<qint64> tier, const std::optional<QString>& packId) {
    // Text of nothing but spaces leaves an empty needle, which turns the search off.
    const QString needle = searchText.trimmed().toLower();
    QList<LibraryResult> results;
    for (const OrderPack& pack : packs) {
        if (packId && pack.id != *packId)
            continue;
        for (const OrderItem& order : pack.orders) {
            if (tier && order.tier != *tier)
                continue;
            if (!needle.isEmpty()) {
                bool found = order.title.toLower().contains(needle) || order.description.toLower().contains(needle) ||
                             order.category.toLower().contains(needle);
                // Equipment is searched only when title, description and category all missed, and
                // the loop stops at the first match.
                for (qsizetype i = 0; !found && i < order.requiredEquipment.size(); ++i)
                    found = order.requiredEquipment[i].toLower().contains(needle);
                if (!found)
                    continue;
            }
            results.append({order, pack.id, pack.title});
        }
    }
    return results;
}
