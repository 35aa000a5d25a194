#include "views/packs/reward_pack_files.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "views/packs/pack_export_dialog.h"
#include "views/packs/pack_files.h"
#include "views/packs/pack_send_dialog.h"

#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

std::optional<RewardPack> findPack(AppServices* services, const QString& packId) {
    for (const RewardPack& pack : services->engine()->rewardPacks())
        if (pack.id == packId)
            return pack;
    return std::nullopt;
}

}  // namespace

PackImportReader RewardPackFiles::reader(AppServices* services) {
    QPointer<OrderEngine> engine = services->engine();
    return [engine](const Json& object) {
        auto pack = std::make_shared<const RewardPack>(PackFiles::bounded(RewardPack::fromJson(object)));
        PackImportCandidate candidate;
        candidate.title = pack->title;
        candidate.itemCount = pack->rewards.size();
        candidate.replacedTitle = [engine, pack]() -> std::optional<QString> {
            if (!engine)
                return std::nullopt;
            for (const RewardPack& installed : engine->rewardPacks())
                if (installed.id == pack->id && installed.title != pack->title)
                    return installed.title;
            return std::nullopt;
        };
        candidate.install = [engine, pack] {
            if (!engine)
                return;
            const QList<RewardPack>& packs = engine->rewardPacks();
            const bool installed = std::any_of(packs.begin(), packs.end(), [&](const RewardPack& p) { return p.id == pack->id; });
            if (installed)
                engine->updateRewardPack(*pack);
            else
                engine->addRewardPack(*pack);
        };
        return candidate;
    };
}

PackImportTexts RewardPackFiles::importTexts() { return PackImportTexts::forKind(PackFileKind::rewardPack); }

void RewardPackFiles::exportPack(QWidget* context, AppServices* services, const QString& packId) {
    const std::optional<RewardPack> pack = findPack(services, packId);
    if (!pack)
        return;
    PackExportDialog::open(context, PackFileKind::rewardPack, pack->title, PackFiles::plainText(*pack),
                           PackExportTexts::forKind(PackFileKind::rewardPack, pack->title, pack->rewards.size()));
}

void RewardPackFiles::importFromFile(QWidget* context, AppServices* services) {
    PackImportFlow::importFromFile(context, PackFileKind::rewardPack, reader(services), importTexts());
}

void RewardPackFiles::importFromClipboard(QWidget* context, AppServices* services) {
    PackImportFlow::importFromClipboard(context, reader(services), importTexts());
}

void RewardPackFiles::processImportData(QWidget* context, AppServices* services, const QString& text) {
    PackImportFlow::processImportData(context, text, reader(services), importTexts());
}

void RewardPackFiles::promptPasswordForDecryption(QWidget* context, AppServices* services, const QString& text) {
    PackImportFlow::promptPasswordForDecryption(context, text, reader(services), importTexts());
}

void RewardPackFiles::sendViaChat(QWidget* context, AppServices* services, const QString& packId) {
    const std::optional<RewardPack> pack = findPack(services, packId);
    if (!pack)
        return;
    PackSendDialog::open(context, services, PackSendTexts::forKind(PackFileKind::rewardPack, pack->title, pack->rewards.size()),
                         [services, packId]() -> std::optional<PackChatPayload> {
                             const std::optional<RewardPack> now = findPack(services, packId);
                             return now ? std::optional(PackFiles::chatPayload(*now)) : std::nullopt;
                         });
}

void RewardPackFiles::showImportSheet(QWidget* context, AppServices* services) {
    OverlayDialog* sheet = OverlayDialog::open(context, QStringLiteral("Import Reward Pack"));
    sheet->setObjectName(QStringLiteral("rewardImportSheet"));
    sheet->setTitleIcon(QStringLiteral("upload"), sheet->palette().color(QPalette::Highlight));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QPointer<QWidget> guard = context;
    auto entry = [&](const QString& name, const QString& icon, const QString& title, const QString& detail,
                     std::function<void()> action) {
        auto* button = new QPushButton(content);
        button->setObjectName(name);
        button->setAccessibleName(title);
        button->setProperty("variant", QStringLiteral("tonal"));
        button->setIcon(Icons::icon(icon, sheet->palette().color(QPalette::Highlight)));
        button->setIconSize(QSize(22, 22));
        button->setText(title + QLatin1Char('\n') + detail);
        button->setStyleSheet(QStringLiteral("text-align: left; font-weight: normal;"));
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, action] {
            sheet->done({});
            action();
        });
    };
    entry(QStringLiteral("rewardImportFromFile"), QStringLiteral("folder_copy"), QStringLiteral("Open .rewardpack or .json File"),
          QStringLiteral("Import from local storage or downloads"), [guard, services] {
              if (guard)
                  importFromFile(guard, services);
          });
    entry(QStringLiteral("rewardImportFromClipboard"), QStringLiteral("content_copy"), QStringLiteral("Paste from Clipboard"),
          QStringLiteral("Paste raw or encrypted JSON string"), [guard, services] {
              if (guard)
                  importFromClipboard(guard, services);
          });
    sheet->setContent(content);
    sheet->addButton(QStringLiteral("Cancel"), {}, QStringLiteral("text"))->setObjectName(QStringLiteral("rewardImportCancel"));
}
