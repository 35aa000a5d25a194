#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The four records that travel as pack files, clipboard texts and chat messages.
enum class PackFileKind { orderPack, rewardPack, quest, questPack };

// What differs between the kinds where files and the chat meet them.
struct PackFileKindInfo {
    PackFileKind kind;
    QString extension;        // ".orderpack", with the dot
    QString saveDialogTitle;  // "Save Order Pack File"
    QStringList openFilter;   // extensions without the dot: "orderpack", "json", "txt"
    QString packType;         // the chat message's packType: "orderPack"
    QString displayName;      // "Order Pack", as the chat texts name the kind
    QString itemNoun;         // plural noun of the chat text's count: "directives"
};

class PackFileKinds {
public:
    PackFileKinds() = delete;

    static const PackFileKindInfo& info(PackFileKind kind);
    // The kind of a chat message's packType; none for a type this program does not know.
    static std::optional<PackFileKind> fromPackType(const QString& packType);
};
