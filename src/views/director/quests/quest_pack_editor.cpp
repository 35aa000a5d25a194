/*
 * Edits a pack's texts and picks its quests from a copy of the library's list taken at
 * construction. The ticks and setChosen both work on the set _chosen, from which the heading, the
 * check for unsaved changes and build() take their data. save() builds the pack, hands it to the
 * quest service and then closes through onClose, which open() connects to the surrounding dialog.
 * A second concern is the row heights: wrapped texts need a height that depends on the list's
 * width, so the rows are measured again when the viewport is resized.
 */
#include "views/director/quests/quest_pack_editor.h"

#include "app/app_services.h"
#include "core/utils/text_formats.h"
#include "core/utils/uuid.h"
#include "domain/quest_service.h"
#include "views/director/quests/quest_editor.h"
#include "views/director/quests/quest_form.h"
#include "views/director/quests/quest_icon_button.h"
#include "widgets/draggable_dialog.h"
#include "widgets/floating_notice.h"
#include "widgets/wrapping_label.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QString QuestPackEditor::dialogTitle(const std::optional<QuestPack>& pack) {
    return pack ? QStringLiteral("Edit Quest Pack") : QStringLiteral("Craft New Quest Pack");
}

QuestPackEditor::QuestPackEditor(AppServices* services, const std::optional<QuestPack>& pack, QWidget* parent)
    : QWidget(parent), _services(services), _edited(pack), _quests(services->quests()->allQuests()) {
    setObjectName(QStringLiteral("questPackEditor"));
    if (pack)
        for (const Quest& quest : pack->quests)
            _chosen.insert(quest.id);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    _title = QuestForm::addLineField(layout, this, QStringLiteral("Quest Pack Title *"),
                                     QStringLiteral("e.g. Master Discipline Gauntlet"),
                                     QStringLiteral("packTitleField"), pack ? pack->title : QString());
    _description =
        QuestForm::addTextField(layout, this, QStringLiteral("Description / Purpose"),
                                QStringLiteral("Overview of this multi-quest playlist collection..."),
                                QStringLiteral("packDescriptionField"), pack ? pack->description : QString());
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    _author = QuestForm::addLineField(pair, this, QStringLiteral("Author / Creator"), {},
                                      QStringLiteral("packAuthorField"), pack ? pack->author : kDefaultAuthor);
    _version = QuestForm::addLineField(pair, this, QStringLiteral("Version"), {}, QStringLiteral("packVersionField"),
                                       pack ? pack->version : kDefaultVersion);
    pair->setStretch(0, 1);
    pair->setStretch(1, 1);
    layout->addLayout(pair);

    _heading = new QLabel(this);
    _heading->setObjectName(QStringLiteral("packQuestsHeading"));
    _heading->setProperty("role", QStringLiteral("caption"));
    QFont bold = _heading->font();
    bold.setBold(true);
    _heading->setFont(bold);
    layout->addWidget(_heading);

    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("packQuestList"));
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setStyleSheet(QStringLiteral("QListWidget { border-radius: 12px; padding: 4px; }"));
    int total = 0;
    for (const Quest& quest : std::as_const(_quests)) {
        // The row needs no parent here: setItemWidget below hands it over to the list.
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("packQuestRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 6, 4, 6);
        rowLayout->setSpacing(10);
        auto* tick = new QCheckBox(row);
        tick->setObjectName(QStringLiteral("packQuestTick"));
        tick->setAccessibleName(quest.title);
        // Set before toggled is connected, so the initial ticks do not run through setChosen while
        // the list is still being built.
        tick->setChecked(_chosen.contains(quest.id));
        rowLayout->addWidget(tick);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A row is as wide as the list, however narrow: its texts wrap.
        auto* title = new WrappingLabel(quest.title, row);
        title->setTextFormat(Qt::PlainText);
        QFont titleFont = title->font();
        titleFont.setBold(true);
        title->setFont(titleFont);
        texts->addWidget(title);
        auto* line = new WrappingLabel(
            QStringLiteral("%1 \u2022 %2 \u2022 +%3 Tok")
                .arg(TextFormats::count(quest.steps.size(), QStringLiteral("Step"), QStringLiteral("Steps")),
                     quest.category, QString::number(quest.totalPotentialTokens())),
            row);
        line->setTextFormat(Qt::PlainText);
        line->setProperty("role", QStringLiteral("caption"));
        texts->addWidget(line);
        rowLayout->addLayout(texts, 1);
        auto* edit = new QuestIconButton(QStringLiteral("edit"), QStringLiteral("Edit Quest"),
                                         QStringLiteral("packQuestEdit"), Accent::grey, row, 18);
        rowLayout->addWidget(edit);
        // The handlers outlive this loop, so they capture their own copy of the id.
        const QString id = quest.id;
        connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { setChosen(id, on); });
        connect(edit, &QToolButton::clicked, this, [this, id] { editQuest(id); });
        // Creating the item with the list as its parent also appends it, so the rows keep the
        // order of _quests.
        auto* item = new QListWidgetItem(_list);
        // setChosen finds the row of a quest by this id.
        item->setData(Qt::UserRole, id);
        // Only the height matters here; the row takes its width from the list. This height is a
        // first estimate, which _fitRows corrects once the viewport's width is known.
        item->setSizeHint(QSize(0, row->sizeHint().height()));
        _list->setItemWidget(item, row);
        total += row->sizeHint().height();
    }
    // The list is as high as its rows plus 12 px, up to the limit. Three rows of 50 px give 162;
    // five would give 262, so the list stays at 220 and scrolls.
    _list->setFixedHeight(qMin(kListMaxHeight, total + 12));
    // The width available to the rows is the viewport's, which also changes when a scroll bar
    // comes or goes, so its resize events are watched instead of the list's.
    _list->viewport()->installEventFilter(this);
    layout->addWidget(_list);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("packCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* saveButton = new QPushButton(QStringLiteral("Save Quest Pack"), this);
    saveButton->setObjectName(QStringLiteral("packSave"));
    saveButton->setAccessibleName(QStringLiteral("Save Quest Pack"));
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // onClose is empty unless somebody sets it, as open() does, and calling an empty
        // std::function throws.
        if (onClose)
            onClose();
    });
    connect(saveButton, &QPushButton::clicked, this, &QuestPackEditor::save);
    _refreshHeading();
    // The starting point for hasUnsavedChanges, taken once the fields and ticks are filled, so
    // that an untouched editor counts as unchanged.
    _openedTexts = _fieldTexts();
    _openedChosen = _chosen;
}

bool QuestPackEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _list->viewport() && event->type() == QEvent::Resize)
        _fitRows();
    // The resize is only observed here; passing the event on lets the viewport handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void QuestPackEditor::_fitRows() {
    const int width = _list->viewport()->width();
    // Setting the list's height below can resize the viewport again, and this test ends that round
    // when the width is the same. The initial -1 matches no real width, so the first resize does
    // measure the rows.
    if (width == _rowsWidth)
        return;
    _rowsWidth = width;
    int total = 0;
    for (int index = 0; index < _list->count(); ++index) {
        QListWidgetItem* item = _list->item(index);
        const QWidget* row = _list->itemWidget(item);
        // A row that wraps is asked for its height at this width; a narrower list gives more text
        // lines and so a higher row.
        const int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
        // Writing an unchanged hint would only make the list lay itself out again.
        if (item->sizeHint().height() != height)
            item->setSizeHint(QSize(0, height));
        total += height;
    }
    _list->setFixedHeight(qMin(kListMaxHeight, total + 12));
}

QStringList QuestPackEditor::_fieldTexts() const {
    // The texts are compared as typed, without trimming, so an added trailing blank counts as a
    // change although build() would remove it.
    return {_title->text(), _description->toPlainText(), _author->text(), _version->text()};
}

// Sets compare without regard to order, so unticking a quest and ticking it again leaves nothing
// unsaved.
bool QuestPackEditor::hasUnsavedChanges() const { return _fieldTexts() != _openedTexts || _chosen != _openedChosen; }

void QuestPackEditor::_refreshHeading() {
    QuestForm::setTextIfChanged(
        _heading, QStringLiteral("SELECT QUESTS TO BUNDLE (%1/%2):").arg(_chosen.size()).arg(_quests.size()));
}

// Serves both the row's tick and callers from code, so it updates the set first and then brings
// the tick in line. Repeating a call with the same values changes nothing.
void QuestPackEditor::setChosen(const QString& questId, bool chosen) {
    if (chosen)
        _chosen.insert(questId);
    else
        _chosen.remove(questId);
    for (int row = 0; row < _list->count(); ++row) {
        QListWidgetItem* item = _list->item(row);
        if (item->data(Qt::UserRole).toString() != questId)
            continue;
        if (auto* tick = _list->itemWidget(item)->findChild<QCheckBox*>(QStringLiteral("packQuestTick")))
            if (tick->isChecked() != chosen)
                tick->setChecked(chosen);
    }
    _refreshHeading();
}

DraggableDialog* QuestPackEditor::editQuest(const QString& questId) {
    // The library's current version: what the quest editor saves goes to the
    // library, while this dialog bundles the copy it opened with.
    for (const Quest& quest : _services->quests()->allQuests())
        if (quest.id == questId)
            return QuestEditor::open(this, _services, quest);
    // Reached when the library has no quest with this id, for example because it was deleted after
    // this dialog opened.
    return nullptr;
}

std::optional<QuestPack> QuestPackEditor::build() const {
    const QString title = _title->text().trimmed();
    if (title.isEmpty())
        return std::nullopt;
    QList<Quest> quests;
    // Goes through the library copy and not through _chosen, because a QSet has no fixed order.
    // Ticking the third quest and then the first still bundles the first one ahead of the third.
    for (const Quest& quest : _quests)
        if (_chosen.contains(quest.id))
            quests.append(quest);
    const QString author = _author->text().trimmed();
    const QString version = _version->text().trimmed();
    // An edited pack keeps its id, while a new one gets a fresh id on each call, so two builds of
    // the same new pack differ in it. A blank author or version falls back to its default.
    QuestPack pack{
        .id = _edited ? _edited->id : newUuid(),
        .title = title,
        .description = _description->toPlainText().trimmed(),
        .author = author.isEmpty() ? kDefaultAuthor : author,
        .version = version.isEmpty() ? kDefaultVersion : version,
        .createdAt = _services->clock()->now(),
        .isEnabled = true,
        .tags = {},
        .quests = quests,
    };
    // The creation time, enabled flag and tags set above hold only for a new pack.
    if (_edited) {
        pack.createdAt = _edited->createdAt;
        pack.isEnabled = _edited->isEnabled;
        pack.tags = _edited->tags;
    }
    return pack;
}

bool QuestPackEditor::save() {
    // The title is checked first, so with a blank title and no quest chosen the method returns
    // without the notice below.
    std::optional<QuestPack> pack = build();
    if (!pack)
        return false;
    if (_chosen.isEmpty()) {
        FloatingNotice::show(this, QStringLiteral("Please select at least 1 quest for this pack."));
        return false;
    }
    // The service saves before its first suspension, so the pack is stored when this returns.
    auto task = _services->quests()->saveQuestPack(*pack);
    // A QCoro task is not cancelled when its handle goes out of scope, so whatever is left of the
    // save still runs.
    Q_UNUSED(task);
    // Fetched before onClose, since closing may destroy this editor. From there on only the locals
    // `pack` and `window` are used, no members.
    QPointer<QWidget> window(this->window());
    if (onClose)
        onClose();
    if (window)
        FloatingNotice::show(window,
                             QStringLiteral("Saved Quest Pack \"%1\" with %2!")
                                 .arg(pack->title, TextFormats::count(pack->quests.size(), QStringLiteral("quest"),
                                                                      QStringLiteral("quests"))));
    return true;
}

DraggableDialog* QuestPackEditor::open(QWidget* context, AppServices* services, const std::optional<QuestPack>& pack) {
    auto* editor = new QuestPackEditor(services, pack);
    // The dialog keeps the callback below and may call it when the editor is already gone; the
    // answer is then that nothing is unsaved.
    const QPointer<QuestPackEditor> asked(editor);
    DraggableDialog* dialog = DraggableDialog::show(context, dialogTitle(pack), kWidth, editor,
                                                    [asked] { return asked && asked->hasUnsavedChanges(); });
    dialog->setObjectName(QStringLiteral("questPackEditorDialog"));
    // onClose is stored in the editor and must not rely on the dialog still existing; once the
    // dialog has been destroyed, the call does nothing.
    QPointer<DraggableDialog> guard(dialog);
    editor->onClose = [guard] {
        if (guard)
            guard->done();
    };
    return dialog;
}
