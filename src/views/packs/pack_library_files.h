#pragma once

#include "models/order_pack.h"
#include "models/reward_pack.h"
#include "views/packs/pack_import_flow.h"

#include <QString>

#include <optional>

class AppServices;
class QWidget;

// What the order-pack and reward-pack libraries do alike with their pack
// files: export, import (installing by id) and sending through the chat, with
// their texts. `context` is the library page. Made for OrderPack and RewardPack.
template <typename Pack>
class PackLibraryFiles {
public:
    PackLibraryFiles() = delete;

    // "Export to File": the export dialog for the pack as it is now.
    static void exportPack(QWidget* context, AppServices* services, const QString& packId);
    // "Import from File".
    static void importFromFile(QWidget* context, AppServices* services);
    static void importFromClipboard(QWidget* context, AppServices* services);
    // A text as read from a file or the clipboard (the passphrase prompt follows when it is encrypted).
    static void processImportData(QWidget* context, AppServices* services, const QString& text);
    static void promptPasswordForDecryption(QWidget* context, AppServices* services, const QString& text);
    // "Send Pack via Chat".
    static void sendViaChat(QWidget* context, AppServices* services, const QString& packId);

    // Reads a pack (bounded) and installs it by id: the installed pack of that
    // id is replaced in its place, any other is appended.
    static PackImportReader reader(AppServices* services);
    static PackImportTexts importTexts();

private:
    static std::optional<Pack> find(AppServices* services, const QString& packId);
};

extern template class PackLibraryFiles<OrderPack>;
extern template class PackLibraryFiles<RewardPack>;
