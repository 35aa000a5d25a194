/*
 * Ties order packs to the shared import, export and chat-send dialogs. Each import route hands the
 * same kind of reader to the import flow; it turns parsed JSON into a candidate whose callbacks
 * query or change the engine only when called. Export and send find the pack by id and do nothing
 * when it is gone.
 */
#include "views/packs/order_pack_files.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "views/packs/pack_export_dialog.h"
#include "views/packs/pack_files.h"
#include "views/packs/pack_send_dialog.h"

#include <QPointer>

namespace {

// Returns a copy, so the result stays usable when the engine's list changes later.
std::optional<OrderPack> findPack(AppServices* services, const QString& packId) {
    for (const OrderPack& pack : services->engine()->packs())
        if (pack.id == packId)
            return pack;
    return std::nullopt;
}

}  // namespace

// The reader and its callbacks hold the engine through a QPointer, so they may outlive it: the
// title check then returns nothing and the install does nothing.
PackImportReader OrderPackFiles::reader(AppServices* services) {
    QPointer<OrderEngine> engine = services->engine();
    return [engine](const Json& object) {
        // One bounded pack is shared by both callbacks, so what is checked for replacement is
        // exactly what gets installed.
        auto pack = std::make_shared<const OrderPack>(PackFiles::bounded(OrderPack::fromJson(object)));
        PackImportCandidate candidate;
        candidate.title = pack->title;
        candidate.itemCount = pack->orders.size();
        // Gives a title only when the import would replace a pack under a different name: with "A"
        // installed, the same id titled "B" yields "A", while an unchanged title or a new id
        // yields nothing.
        candidate.replacedTitle = [engine, pack]() -> std::optional<QString> {
            if (!engine)
                return std::nullopt;
            for (const OrderPack& installed : engine->packs())
                if (installed.id == pack->id && installed.title != pack->title)
                    return installed.title;
            return std::nullopt;
        };
        candidate.install = [engine, pack] {
            if (!engine)
                return;
            const QList<OrderPack>& packs = engine->packs();
            // Looked up at install time, not when the data was read, since the library may have
            // changed in between. A known id is updated in place of adding a second pack with that
            // id.
            const bool installed = std::any_of(packs.begin(), packs.end(), [&](const OrderPack& p) { return p.id == pack->id; });
            if (installed)
                engine->updatePack(*pack);
            else
                engine->addPack(*pack);
        };
        return candidate;
    };
}

PackImportTexts OrderPackFiles::importTexts() { return PackImportTexts::forKind(PackFileKind::orderPack); }

void OrderPackFiles::exportPack(QWidget* context, AppServices* services, const QString& packId) {
    const std::optional<OrderPack> pack = findPack(services, packId);
    if (!pack)
        return;
    PackExportDialog::open(context, PackFileKind::orderPack, pack->title, PackFiles::plainText(*pack),
                           PackExportTexts::forKind(PackFileKind::orderPack, pack->title, pack->orders.size()));
}

void OrderPackFiles::importFromFile(QWidget* context, AppServices* services) {
    PackImportFlow::importFromFile(context, PackFileKind::orderPack, reader(services), importTexts());
}

void OrderPackFiles::importFromClipboard(QWidget* context, AppServices* services) {
    PackImportFlow::importFromClipboard(context, reader(services), importTexts());
}

void OrderPackFiles::processImportData(QWidget* context, AppServices* services, const QString& text) {
    PackImportFlow::processImportData(context, text, reader(services), importTexts());
}

void OrderPackFiles::promptPasswordForDecryption(QWidget* context, AppServices* services, const QString& text) {
    PackImportFlow::promptPasswordForDecryption(context, text, reader(services), importTexts());
}

void OrderPackFiles::sendViaChat(QWidget* context, AppServices* services, const QString& packId) {
    const std::optional<OrderPack> pack = findPack(services, packId);
    if (!pack)
        return;
    // The title and count are taken now, but the payload callback looks the pack up again by id,
    // so it picks up later edits and returns nothing if the pack has been deleted.
    PackSendDialog::open(context, services, PackSendTexts::forKind(PackFileKind::orderPack, pack->title, pack->orders.size()),
                         [services, packId]() -> std::optional<PackChatPayload> {
                             const std::optional<OrderPack> now = findPack(services, packId);
                             return now ? std::optional(PackFiles::chatPayload(*now)) : std::nullopt;
                         });
}
