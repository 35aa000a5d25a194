/*
 * Looks up, exports, imports and sends order packs and reward packs through one set of template
 * methods, while the PackLibrary specialisations supply what differs between the two types. Export
 * and send start with a lookup by id in the engine's list and do nothing when the pack is not
 * there. The import methods hand the same reader and texts to PackImportFlow; the reader turns a
 * JSON object into a candidate whose callbacks later ask the engine about a replaced title and
 * install the pack. The template bodies live in this .cpp, so other code links against the two
 * instantiations at its end.
 */
#include "views/packs/pack_library_files.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "models/imported_records.h"
#include "views/packs/pack_export_dialog.h"
#include "views/packs/pack_files.h"
#include "views/packs/pack_send_dialog.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace {

// How each library's pack is named and kept by the engine.
template <typename Pack>
struct PackLibrary;

// The primary template has no body, so a pack type without its own specialisation fails to compile
// instead of falling back to some default.
template <>
struct PackLibrary<OrderPack> {
    static constexpr PackFileKind kind = PackFileKind::orderPack;
    static const QList<OrderPack>& installed(const OrderEngine& engine) { return engine.packs(); }
    static qint64 itemCount(const OrderPack& pack) { return pack.orders.size(); }
    static void update(OrderEngine& engine, const OrderPack& pack) { engine.updatePack(pack); }
    static void add(OrderEngine& engine, const OrderPack& pack) { engine.addPack(pack); }
    static OrderPack imported(const Json& object) { return importedrecords::orderPack(object); }
};

template <>
struct PackLibrary<RewardPack> {
    static constexpr PackFileKind kind = PackFileKind::rewardPack;
    static const QList<RewardPack>& installed(const OrderEngine& engine) { return engine.rewardPacks(); }
    static qint64 itemCount(const RewardPack& pack) { return pack.rewards.size(); }
    static void update(OrderEngine& engine, const RewardPack& pack) { engine.updateRewardPack(pack); }
    static void add(OrderEngine& engine, const RewardPack& pack) { engine.addRewardPack(pack); }
    static RewardPack imported(const Json& object) { return importedrecords::rewardPack(object); }
};

}  // namespace

template <typename Pack>
std::optional<Pack> PackLibraryFiles<Pack>::find(AppServices* services, const QString& packId) {
    // A linear scan that returns a copy of the first match, so the caller's pack stays usable if
    // the engine's list changes afterwards.
    for (const Pack& pack : PackLibrary<Pack>::installed(*services->engine()))
        if (pack.id == packId)
            return pack;
    return std::nullopt;
}

template <typename Pack>
PackImportReader PackLibraryFiles<Pack>::reader(AppServices* services) {
    using Library = PackLibrary<Pack>;
    // The reader and the candidate's callbacks may outlive the engine; this pointer then turns
    // null, and both callbacks test it before use.
    QPointer<OrderEngine> engine = services->engine();
    return [engine](const Json& object) {
        // Its kind, size, ids and figures checked as every import checks them.
        auto pack = std::make_shared<const Pack>(Library::imported(object));
        // Both callbacks share the one parsed pack, held const, so what is installed is exactly
        // what the title and count describe.
        PackImportCandidate candidate;
        candidate.title = pack->title;
        candidate.itemCount = Library::itemCount(*pack);
        // Gives a title only when the same id is installed under another one: with "Morning"
        // installed, importing "Evening" under its id gives "Morning", while importing "Morning"
        // again gives nothing, although install still replaces it.
        candidate.replacedTitle = [engine, pack]() -> std::optional<QString> {
            if (!engine)
                return std::nullopt;
            for (const Pack& installed : Library::installed(*engine))
                if (installed.id == pack->id && installed.title != pack->title)
                    return installed.title;
            return std::nullopt;
        };
        // Whether to replace or append is decided when this runs, not when the pack was read, so a
        // pack added or removed in between is taken into account.
        candidate.install = [engine, pack] {
            if (!engine)
                return;
            const QList<Pack>& packs = Library::installed(*engine);
            const bool installed =
                std::any_of(packs.begin(), packs.end(), [&](const Pack& p) { return p.id == pack->id; });
            if (installed)
                Library::update(*engine, *pack);
            else
                Library::add(*engine, *pack);
        };
        return candidate;
    };
}

template <typename Pack>
PackImportTexts PackLibraryFiles<Pack>::importTexts() {
    return PackImportTexts::forKind(PackLibrary<Pack>::kind);
}

template <typename Pack>
void PackLibraryFiles<Pack>::exportPack(QWidget* context, AppServices* services, const QString& packId) {
    const std::optional<Pack> pack = find(services, packId);
    if (!pack)
        return;
    constexpr PackFileKind kind = PackLibrary<Pack>::kind;
    PackExportDialog::open(context, kind, pack->title, PackFiles::plainText(*pack),
                           PackExportTexts::forKind(kind, pack->title, PackLibrary<Pack>::itemCount(*pack)));
}

template <typename Pack>
void PackLibraryFiles<Pack>::importFromFile(QWidget* context, AppServices* services) {
    PackImportFlow::importFromFile(context, PackLibrary<Pack>::kind, reader(services), importTexts());
}

template <typename Pack>
void PackLibraryFiles<Pack>::importFromClipboard(QWidget* context, AppServices* services) {
    PackImportFlow::importFromClipboard(context, reader(services), importTexts());
}

template <typename Pack>
void PackLibraryFiles<Pack>::processImportData(QWidget* context, AppServices* services, const QString& text) {
    PackImportFlow::processImportData(context, text, reader(services), importTexts());
}

template <typename Pack>
void PackLibraryFiles<Pack>::promptPasswordForDecryption(QWidget* context, AppServices* services, const QString& text) {
    PackImportFlow::promptPasswordForDecryption(context, text, reader(services), importTexts());
}

template <typename Pack>
void PackLibraryFiles<Pack>::sendViaChat(QWidget* context, AppServices* services, const QString& packId) {
    const std::optional<Pack> pack = find(services, packId);
    if (!pack)
        return;
    const PackSendTexts texts =
        PackSendTexts::forKind(PackLibrary<Pack>::kind, pack->title, PackLibrary<Pack>::itemCount(*pack));
    // Captures the id, not the pack found above, so edits made while the dialog is open are sent
    // and a removed pack gives no payload. The dialog's title and count stay as they were at
    // opening.
    PackSendDialog::open(context, services, texts, [services, packId]() -> std::optional<PackChatPayload> {
        const std::optional<Pack> now = find(services, packId);
        return now ? std::optional(PackFiles::chatPayload(*now)) : std::nullopt;
    });
}

// A further pack type needs its PackLibrary specialisation and an instantiation here, or its
// methods stay undefined at link time.
template class PackLibraryFiles<OrderPack>;
template class PackLibraryFiles<RewardPack>;
