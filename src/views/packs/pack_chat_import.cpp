/*
 * Turns the JSON carried by a chat message into an installed order pack, reward pack, quest pack
 * or quest, or into a dialog that lists its contents. Both paths parse with the same record
 * readers and show a failure as a notice. The import reads the record, asks unless it is a
 * reinstall, then hands the record back as plain text to the engine or the quest service. The
 * dialog's import button leads into that same import.
 */
#include "views/packs/pack_chat_import.h"

#include "app/app_services.h"
#include "core/utils/json_read.h"
#include "core/utils/text_formats.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "models/imported_records.h"
#include "views/packs/pack_files.h"
#include "views/packs/pack_import_flow.h"
#include "views/packs/pack_kind_style.h"
#include "views/packs/pack_notices.h"
#include "widgets/card.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Valid JSON that is no object, such as [1, 2], is refused here, before a record reader looks up
// fields in it.
Json readObject(const QString& text) {
    Json json = parseJson(text);
    if (!json.is_object())
        throw JsonReadError("the pack data is not a JSON object");
    return json;
}

// The installed record of another title that an import would replace, for the question.
template <typename Pack>
std::optional<QString> replacedPackTitle(const QList<Pack>& installed, const Pack& imported) {
    // The whole list is searched for an equal id first, so a renamed record wins over one that
    // merely shares the title. If a1 is installed as "Evening" and arrives as "Night", the answer
    // is "Evening".
    for (const Pack& pack : installed)
        if (pack.id == imported.id && pack.title != imported.title)
            return pack.title;
    // Then another id whose title differs in case alone: installed "Evening" against an incoming
    // "evening" gives "Evening". An exactly equal title is passed over and names no replaced
    // record.
    for (const Pack& pack : installed)
        if (pack.id != imported.id && pack.title.compare(imported.title, Qt::CaseInsensitive) == 0 &&
            pack.title != imported.title)
            return pack.title;
    return std::nullopt;
}

// Quests and quest packs are matched by id alone, so an equal title under another id is not
// reported. An equal id with an unchanged title gives nullopt too.
template <typename Record>
std::optional<QString> replacedById(const QList<Record>& installed, const Record& imported) {
    for (const Record& record : installed)
        if (record.id == imported.id && record.title != imported.title)
            return record.title;
    return std::nullopt;
}

// Borrows the import flow for its question and leaves the install step empty, since the caller
// imports for itself after a true answer. The texts are taken by value because callers pass
// temporaries, which are gone while the question is still open.
QCoro::Task<bool> ask(QWidget* context, std::optional<QString> replaced, QString title) {
    PackImportCandidate question;
    question.title = title;
    question.replacedTitle = [replaced] { return replaced; };
    question.install = [] {};
    auto asking = PackImportFlow::confirmAndInstall(context, question);
    co_return co_await asking;
}

}  // namespace

// The message is taken by value, since the caller's object may be gone once the coroutine has
// suspended. The result is true only after an import went through; missing data and a refused
// question give false without a notice from here.
QCoro::Task<bool> PackChatImport::importPackFromMessage(QWidget* context, AppServices* services, ChatMessage message,
                                                        bool reinstall) {
    if (!message.packData)
        co_return false;
    // The question and the quest imports can suspend, and the widget may be deleted meanwhile. The
    // guard then reads null where the raw pointer would dangle.
    QPointer<QWidget> guard = context;
    const std::optional<PackFileKind> kind = PackFileKinds::fromPackType(message.packType.value_or(QString()));
    if (!kind) {
        PackNotices::showFailure(guard, QStringLiteral("This pack type cannot be imported."));
        co_return false;
    }
    const QString data = *message.packData;
    QString notice;
    try {
        switch (*kind) {
        case PackFileKind::orderPack: {
            // Parsing comes before the question: unreadable data fails before the user is asked,
            // and the question needs the id and title.
            const OrderPack pack = importedrecords::orderPack(readObject(data));
            if (!reinstall) {
                auto asking = ask(guard, replacedPackTitle(services->engine()->packs(), pack), pack.title);
                if (!co_await asking)
                    co_return false;
            }
            // The engine gets text written from the parsed record, not the raw message data. The
            // notice takes title and count from the record the engine returns.
            const OrderPack imported = services->engine()->importOrderPackFromJson(PackFiles::plainText(pack));
            // One arg call fills both places in a single pass. With chained calls a title
            // containing "%2" would have the count written into it.
            notice = QStringLiteral("Successfully imported Order Pack \"%1\" (%2)!")
                         .arg(imported.title, TextFormats::count(imported.orders.size(), QStringLiteral("directive"),
                                                                 QStringLiteral("directives")));
            break;
        }
        case PackFileKind::rewardPack: {
            const RewardPack pack = importedrecords::rewardPack(readObject(data));
            if (!reinstall) {
                auto asking = ask(guard, replacedPackTitle(services->engine()->rewardPacks(), pack), pack.title);
                if (!co_await asking)
                    co_return false;
            }
            const RewardPack imported = services->engine()->importRewardPackFromJson(PackFiles::plainText(pack));
            notice = QStringLiteral("Successfully imported Reward Pack \"%1\" (%2)!")
                         .arg(imported.title, TextFormats::count(imported.rewards.size(), QStringLiteral("reward"),
                                                                 QStringLiteral("rewards")));
            break;
        }
        case PackFileKind::questPack: {
            const QuestPack pack = importedrecords::questPack(readObject(data), services->clock()->now());
            if (!reinstall) {
                auto asking = ask(guard, replacedById(services->quests()->questPacks(), pack), pack.title);
                if (!co_await asking)
                    co_return false;
            }
            // This local lives in the coroutine frame, so the text stays valid while the quest
            // service is awaited.
            const QString text = PackFiles::plainText(pack);
            auto importing = services->quests()->importQuestPack(text);
            const QuestPack imported = co_await importing;
            notice = QStringLiteral("Successfully imported Quest Pack \"%1\" (%2)!")
                         .arg(imported.title, TextFormats::count(imported.quests.size(), QStringLiteral("quest"),
                                                                 QStringLiteral("quests")));
            break;
        }
        case PackFileKind::quest: {
            const Json object = readObject(data);
            // A quest message whose data holds a pack is imported as the service reads it.
            QString text;
            std::optional<QString> replaced;
            QString title;
            // Both branches fill text and title, so the question and the import below are shared.
            if (PackFiles::isQuestPackObject(object)) {
                const QuestPack pack = importedrecords::questPack(object, services->clock()->now());
                text = PackFiles::plainText(pack);
                title = pack.title;
            } else {
                const Quest quest = importedrecords::quest(object, services->clock()->now());
                text = PackFiles::plainText(quest);
                title = quest.title;
                replaced = replacedById(services->quests()->customQuests(), quest);
            }
            if (!reinstall) {
                auto asking = ask(guard, replaced, title);
                if (!co_await asking)
                    co_return false;
            }
            // The text was just written unencrypted, so no password goes with it.
            const std::optional<QString> noPassword;
            auto importing = services->quests()->importQuestFromJson(text, noPassword);
            const Quest imported = co_await importing;
            notice = QStringLiteral("Successfully imported Quest \"%1\" (%2)!")
                         .arg(imported.title, TextFormats::count(imported.steps.size(), QStringLiteral("step"),
                                                                 QStringLiteral("steps")));
            break;
        }
        }
    } catch (const std::exception& error) {
        PackNotices::showFailure(guard, QStringLiteral("Import failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    PackNotices::show(guard, notice);
    co_return true;
}

namespace {

struct PreviewItem {
    QString first;
    QString second;
};

// The record kinds are flattened into this one shape of finished display text, so the dialog lays
// out its list without a branch by kind. The heading already holds the count, as in "Quests (3):".
struct Preview {
    QString title;
    QString description;
    QString heading;
    QList<PreviewItem> items;
};

// Without a default label a compiler can warn about an enumerator left unhandled. A value outside
// the enumeration ends as an empty string.
QString stepDuration(DurationType type) {
    switch (type) {
    case DurationType::instant:
        return QStringLiteral("Instant");
    case DurationType::actionTimer:
        return QStringLiteral("Action Timer");
    case DurationType::deadlineCountdown:
        return QStringLiteral("Countdown");
    case DurationType::actionWithDeadline:
        return QStringLiteral("Action + Deadline");
    case DurationType::dailyWindow:
        return QStringLiteral("Daily Window");
    }
    return {};
}

// Read by the import's own rules, so a pack too large to import is not laid out either.
Preview readPreview(const QString& packType, const QString& data, const QDateTime& now) {
    const Json object = readObject(data);
    Preview preview;
    if (packType == QLatin1String("orderPack")) {
        const OrderPack pack = importedrecords::orderPack(object);
        preview = {pack.title, pack.description, QStringLiteral("Directives (%1):").arg(pack.orders.size()), {}};
        // The numbers become strings so that one arg call can fill all four places in a single
        // pass; a "%3" inside a category stays as written. A reward of 5 and a penalty of 2 end
        // the line with "+5 / -2".
        for (const OrderItem& item : pack.orders)
            preview.items.append(
                {item.title, QStringLiteral("%1 • %2 • +%3 / -%4")
                                 .arg(item.category, item.formattedTiming(), QString::number(item.rewardTokens),
                                      QString::number(item.penaltyTokens))});
    } else if (packType == QLatin1String("rewardPack")) {
        const RewardPack pack = importedrecords::rewardPack(object);
        preview = {
            pack.title, pack.description, QStringLiteral("Rewards & Privileges (%1):").arg(pack.rewards.size()), {}};
        for (const RewardItem& item : pack.rewards)
            preview.items.append({item.title, TextFormats::tokens(item.cost) + QStringLiteral(" • ") + item.category});
    } else if (packType == QLatin1String("questPack")) {
        const QuestPack pack = importedrecords::questPack(object, now);
        preview = {pack.title, pack.description, QStringLiteral("Quests (%1):").arg(pack.quests.size()), {}};
        for (const Quest& quest : pack.quests)
            preview.items.append(
                {quest.title, TextFormats::steps(quest.steps.size()) + QStringLiteral(" • +") +
                                  TextFormats::count(quest.totalPotentialTokens(), QStringLiteral("Token"),
                                                     QStringLiteral("Tokens"))});
    } else {
        // A packType other than the three above, an empty one included, is read as a quest.
        const Quest quest = importedrecords::quest(object, now);
        preview = {quest.title, quest.description, QStringLiteral("Steps (%1):").arg(quest.steps.size()), {}};
        // The number shown is the step's stored orderIndex, not its position in the list.
        for (const QuestStep& step : quest.steps)
            preview.items.append({QStringLiteral("%1. %2").arg(QString::number(step.orderIndex), step.title),
                                  QStringLiteral("+") + TextFormats::tokens(step.rewardTokens) + QStringLiteral(" • ") +
                                      stepDuration(step.durationType)});
    }
    return preview;
}

// These texts come from a message, and QLabel's automatic format detection could render markup in
// them. As plain text, "<b>x</b>" is shown letter for letter.
QLabel* plainLabel(const QString& text, QWidget* parent, const QString& role = {}) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!role.isEmpty())
        label->setProperty("role", role);
    return label;
}

}  // namespace

void PackChatImport::showPackPreviewDialog(QWidget* context, AppServices* services, const ChatMessage& message) {
    if (!message.packData)
        return;
    const QString packType = message.packType.value_or(QString());
    // The data is read before a widget is created, so a failure leaves no half-built dialog
    // behind.
    Preview preview;
    try {
        preview = readPreview(packType, *message.packData, services->clock()->now());
    } catch (const std::exception& error) {
        PackNotices::showFailure(context, QStringLiteral("Could not preview pack: ") + QString::fromUtf8(error.what()));
        return;
    }
    const PackKindStyle style = PackKindStyle::of(packType);
    auto* dialog = new OverlayDialog(QString());
    dialog->setObjectName(QStringLiteral("packPreviewDialog"));
    // This font only measures and is not set on the dialog. The elision fits as long as the title
    // is drawn bold at 20 pixels, so the two must change together.
    QFont titleFont = dialog->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    // Without a context the window counts as 480 wide. A narrower window keeps the margin on both
    // sides: 400 with a margin of 16 would give a width of 368.
    const int windowWidth = context ? context->window()->width() : 480;
    const int dialogWidth = std::min(480, windowWidth - 2 * OverlayDialog::windowMargin);
    dialog->setTitle(QFontMetrics(titleFont).elidedText(preview.title, Qt::ElideRight, dialogWidth - 110));
    dialog->setToolTip(preview.title);
    dialog->setTitleIcon(style.icon, style.colour);
    dialog->setMaximumDialogWidth(480);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("packPreviewScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(8);
    if (!preview.description.isEmpty())
        layout->addWidget(plainLabel(preview.description, body, QStringLiteral("secondary")));
    QLabel* heading = plainLabel(preview.heading, body, QStringLiteral("heading"));
    heading->setObjectName(QStringLiteral("packPreviewHeading"));
    layout->addWidget(heading);
    for (const PreviewItem& item : preview.items) {
        auto* card = new Card(body);
        card->setObjectName(QStringLiteral("packPreviewItem"));
        card->body()->setContentsMargins(12, 8, 12, 8);
        card->body()->setSpacing(2);
        QLabel* first = plainLabel(item.first, card);
        QFont bold = first->font();
        bold.setBold(true);
        first->setFont(bold);
        card->body()->addWidget(first);
        card->body()->addWidget(plainLabel(item.second, card, QStringLiteral("caption")));
        layout->addWidget(card);
    }
    layout->addStretch(1);
    scroll->setWidget(body);
    // The minimum height grows with the list up to 360: two items give 90 + 124 = 214, four give
    // 338, and five would give 400 but are held at 360. The cast gives std::min two arguments of
    // one type.
    scroll->setMinimumHeight(std::min(360, 90 + 62 * int(preview.items.size())));
    dialog->setContent(scroll);

    // Close carries an empty QVariant, which toBool() reads as false, while the import button
    // carries true; the finished handler tells them apart by that.
    dialog->addButton(QStringLiteral("Close"), {}, QStringLiteral("text"))
        ->setObjectName(QStringLiteral("packPreviewClose"));
    const bool isPack = packType == QLatin1String("orderPack") || packType == QLatin1String("rewardPack") ||
                        packType == QLatin1String("questPack");
    QPushButton* importButton =
        dialog->addButton(isPack ? QStringLiteral("Import Pack") : QStringLiteral("Import Quest"), true);
    importButton->setObjectName(QStringLiteral("packPreviewImport"));
    importButton->setIcon(Icons::icon(QStringLiteral("download"), dialog->palette().color(QPalette::HighlightedText)));
    dialog->setDefaultButton(importButton);
    // The handler runs after this function has returned, when the message reference may be dead,
    // so it holds a guarded pointer and its own copy.
    QPointer<QWidget> guard = context;
    const ChatMessage copy = message;
    // The final false keeps the question on, so pressing import in the preview does not yet agree
    // to a replacement. If the context is gone, nothing is imported.
    QObject::connect(dialog, &OverlayPanel::finished, [guard, services, copy](const QVariant& result) {
        if (result.toBool() && guard)
            importPackFromMessage(guard, services, copy, false);
    });
    OverlayDialogHost::of(context)->open(dialog);
}
