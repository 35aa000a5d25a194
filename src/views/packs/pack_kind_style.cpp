/*
 * Chooses the heading, icon, colour and counting words that present a pack, going by its packType
 * text, and words a count with them. Types are compared exactly, one after another, and the last
 * return takes whatever matched none.
 */
#include "views/packs/pack_kind_style.h"

#include "core/utils/text_formats.h"
#include "widgets/theme_colors.h"

PackKindStyle PackKindStyle::of(const QString& packType) {
    if (packType == QLatin1String("orderPack"))
        return {QStringLiteral("ORDER PACK"),         QStringLiteral("inventory"),           QColor(0x00, 0xBC, 0xD4),
                QStringLiteral("Directive Included"), QStringLiteral("Directives Included"), true};
    if (packType == QLatin1String("rewardPack"))
        return {QStringLiteral("REWARD PACK"),     QStringLiteral("shopping_bag"),     QColor(0xFF, 0xB3, 0x00),
                QStringLiteral("Reward Included"), QStringLiteral("Rewards Included"), true};
    if (packType == QLatin1String("questPack"))
        return {QStringLiteral("QUEST PACK"),    QStringLiteral("menu_book"),      QColor(0x9C, 0x27, 0xB0),
                QStringLiteral("Quest in Pack"), QStringLiteral("Quests in Pack"), true};
    if (packType == QLatin1String("quest"))
        return {QStringLiteral("QUEST PLAYLIST"), QStringLiteral("trophy"),        QColor(0x9C, 0x27, 0xB0),
                QStringLiteral("Chained Step"),   QStringLiteral("Chained Steps"), true};
    // An unknown or differently cased type, such as "orderpack", gets the order pack's heading and
    // icon but the current theme's primary colour, counts in chained steps and carries false in
    // the last field.
    return {QStringLiteral("ORDER PACK"),   QStringLiteral("inventory"),     ThemeColors::current().primary,
            QStringLiteral("Chained Step"), QStringLiteral("Chained Steps"), false};
}

QString PackKindStyle::countText(qint64 count) const { return TextFormats::count(count, countOne, countMany); }
