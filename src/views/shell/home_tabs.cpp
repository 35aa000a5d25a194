/*
 * Holds the fixed tab lists of both roles, from which the home screen fills its navigation and
 * labels the tab screens. A tab is known by its position, so the order here must agree with the
 * index constants in the header.
 */
#include "views/shell/home_tabs.h"

namespace {

// The selected icon's name is derived: "menu_book" gives "menu_book_filled".
HomeTab make(const QString& label, const QString& icon, const QString& objectName) {
    return HomeTab{label, icon, icon + QStringLiteral("_filled"), objectName};
}

}  // namespace

QList<HomeTab> HomeTabs::of(AppRole role) {
    if (role == AppRole::director) {
        // Built on the first call and kept; later calls return copies that share its data.
        static const QList<HomeTab> director = {
            make(QStringLiteral("Control"), QStringLiteral("admin_panel"), QStringLiteral("tabControl")),
            make(QStringLiteral("Quests"), QStringLiteral("menu_book"), QStringLiteral("tabQuests")),
            make(QStringLiteral("Packs"), QStringLiteral("folder_copy"), QStringLiteral("tabPacks")),
            make(QStringLiteral("Partners"), QStringLiteral("group"), QStringLiteral("tabPartners")),
            make(QStringLiteral("Chat"), QStringLiteral("forum"), QStringLiteral("tabChat")),
            make(QStringLiteral("Settings"), QStringLiteral("tune"), QStringLiteral("tabSettings")),
        };
        return director;
    }
    // "Orders" must stay at 0 and "Chat" at 4, where the Director's list has "Chat" too. Position
    // 3 is "Rewards" here but "Partners" there.
    static const QList<HomeTab> player = {
        make(QStringLiteral("Orders"), QStringLiteral("dashboard"), QStringLiteral("tabOrders")),
        make(QStringLiteral("Quests"), QStringLiteral("menu_book"), QStringLiteral("tabQuests")),
        make(QStringLiteral("Gear"), QStringLiteral("inventory"), QStringLiteral("tabGear")),
        make(QStringLiteral("Rewards"), QStringLiteral("shopping_bag"), QStringLiteral("tabRewards")),
        make(QStringLiteral("Chat"), QStringLiteral("forum"), QStringLiteral("tabChat")),
        make(QStringLiteral("Stats"), QStringLiteral("bar_chart"), QStringLiteral("tabStats")),
        make(QStringLiteral("Settings"), QStringLiteral("tune"), QStringLiteral("tabSettings")),
    };
    return player;
}
