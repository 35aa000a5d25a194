/*
 * Keeps the fixed facts of the four pack kinds in one table and finds a row in two ways: by the
 * enum value, used directly as an index, or by searching for a chat message's packType. The table
 * is built on first use and lives until the program ends, so the references handed out stay valid.
 */
#include "views/packs/pack_file_kind.h"

#include <array>

namespace {

const std::array<PackFileKindInfo, 4>& table() {
    // The rows must stand in the enum's order, because info() indexes without looking at a row's
    // kind: quest is 2 and gets the third row.
    static const std::array<PackFileKindInfo, 4> kinds{{
        {PackFileKind::orderPack,
         QStringLiteral(".orderpack"),
         QStringLiteral("Save Order Pack File"),
         {QStringLiteral("orderpack"), QStringLiteral("json"), QStringLiteral("txt")},
         QStringLiteral("orderPack"),
         QStringLiteral("Order Pack"),
         QStringLiteral("directives")},
        {PackFileKind::rewardPack,
         QStringLiteral(".rewardpack"),
         QStringLiteral("Save Reward Pack File"),
         {QStringLiteral("rewardpack"), QStringLiteral("json"), QStringLiteral("txt")},
         QStringLiteral("rewardPack"),
         QStringLiteral("Reward Pack"),
         QStringLiteral("rewards")},
        {PackFileKind::quest,
         QStringLiteral(".questpack"),
         QStringLiteral("Save Quest File"),
         {QStringLiteral("questpack"), QStringLiteral("json"), QStringLiteral("txt")},
         QStringLiteral("quest"),
         QStringLiteral("Quest"),
         QStringLiteral("steps")},
        {PackFileKind::questPack,
         QStringLiteral(".questpack"),
         QStringLiteral("Save Quest Pack File"),
         {QStringLiteral("questpack"), QStringLiteral("json"), QStringLiteral("txt")},
         QStringLiteral("questPack"),
         QStringLiteral("Quest Pack"),
         QStringLiteral("quests")},
    }};
    return kinds;
}

}  // namespace

const PackFileKindInfo& PackFileKinds::info(PackFileKind kind) { return table()[static_cast<size_t>(kind)]; }

std::optional<PackFileKind> PackFileKinds::fromPackType(const QString& packType) {
    // The match is exact and case-sensitive. quest and questPack share an extension, so packType
    // is what tells them apart.
    for (const PackFileKindInfo& entry : table())
        if (entry.packType == packType)
            return entry.kind;
    return std::nullopt;
}
