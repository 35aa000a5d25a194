/*
 * Walks the Director's quest studio through its editors and dialogs and saves a named picture at
 * each stop. A first pass runs once per window size and covers the studio and the quest editor;
 * the rest runs on a wide home, with the import and dispatch dialogs repeated on a narrow one.
 * Stops follow one order: open, settle, save, close. The close matters because later lookups
 * search the whole root by type or name, and a dialog left open could be found in place of the new
 * one. Home and studio are fetched again after each openHome.
 */
#include "app/app_services.h"
#include "domain/quest_service.h"
#include "support/demo_profile.h"
#include "support/screenshot_shots.h"
#include "views/director/quests/quest_editor.h"
#include "views/director/quests/quest_studio_view.h"
#include "views/shell/home_screen.h"
#include "views/shell/quenvix_root.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

constexpr int kQuestsTab = 1;

// Closes every dialog without acting on it, so the profile stays as written.
void closeDialogs(QWidget* window) {
    // A window that has no host yet has nothing to close, so this may be called whether or not a
    // dialog really opened.
    if (OverlayDialogHost* host = OverlayDialogHost::existing(window))
        for (OverlayPanel* panel : host->panels())
            panel->done();
}

QuestStudioView* studioOf(HomeScreen* home) {
    // The tab is selected before the search, so the studio is looked for once its tab is the
    // current one. The result is null when there is none, and callers give up on that.
    home->selectTab(kQuestsTab);
    return home->findChild<QuestStudioView*>();
}

// The demo's own quest when it is there, else the first of the library.
QString demoQuestId(AppServices* services) {
    const QList<Quest> quests = services->quests()->allQuests();
    for (const Quest& quest : quests)
        if (quest.title == DemoProfileWriter::kCustomQuestTitle)
            return quest.id;
    // constFirst needs a non-empty list, so the profile must hold at least one quest even when the
    // demo's own is absent.
    return quests.constFirst().id;
}

}  // namespace

// Shots of the Director's quest studio, its editors and its dialogs. Every
// dialog is closed again without saving, dispatching or importing.
void ScreenshotRunner::_questShots() {
    for (const auto& [size, suffix] :
         {std::pair{wide, QStringLiteral("wide")}, std::pair{narrow, QStringLiteral("narrow")}}) {
        HomeScreen* home = openHome(AppRole::director, size);
        QuestStudioView* studio = studioOf(home);
        if (!studio)
            return;
        settle();
        save(QStringLiteral("quests-studio-") + suffix);
        auto* scroll = studio->findChild<QScrollArea*>(QStringLiteral("questStudioScroll"));
        // The end of the range depends on the laid-out content, which is why the studio has
        // settled before it is read.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        save(QStringLiteral("quests-studio-end-") + suffix);
        // Back to the start, so the editor opens over the top of the studio and not over its end.
        scroll->verticalScrollBar()->setValue(0);

        const QString questId = demoQuestId(_services);
        studio->openQuestEditor(questId);
        settle();
        save(QStringLiteral("quests-editor-") + suffix);
        closeDialogs(home);
    }

    HomeScreen* home = openHome(AppRole::director, wide);
    QuestStudioView* studio = studioOf(home);
    if (!studio)
        return;
    const QString questId = demoQuestId(_services);

    studio->openQuestEditor();
    settle();
    save(QStringLiteral("quests-editor-new"));
    // The step editor is reached through the open quest editor, so without one its shots are
    // skipped and the run goes on.
    if (auto* editor = root()->findChild<QuestEditor*>()) {
        editor->openStepEditor();
        settle();
        // Key clicks go through the field's normal input handling, so textEdited is emitted too;
        // setText would emit only textChanged.
        if (auto* title = root()->findChild<QLineEdit*>(QStringLiteral("stepTitleField")))
            QTest::keyClicks(title, QStringLiteral("Plank Hold"));
        save(QStringLiteral("quests-step-editor-new"));
        closeDialogs(home);
    }
    studio->openQuestEditor(questId);
    settle();
    if (auto* editor = root()->findChild<QuestEditor*>()) {
        // A quest without steps has nothing to edit, so only this shot is left out; the picker
        // below still gets its turn.
        if (!editor->steps().isEmpty()) {
            editor->openStepEditor(editor->steps().constLast().id);
            settle();
            save(QStringLiteral("quests-step-editor-edit"));
            closeDialogs(home);
            // closeDialogs took the quest editor down along with the step editor. It is opened
            // again and looked up anew, since the old pointer no longer stands for an open dialog.
            studio->openQuestEditor(questId);
            settle();
            editor = root()->findChild<QuestEditor*>();
        }
        if (editor) {
            editor->openPicker();
            settle();
            save(QStringLiteral("quests-directive-picker"));
            // The text is meant to match no directive, which gives the picker's empty state.
            if (auto* search = root()->findChild<QLineEdit*>(QStringLiteral("pickerSearch")))
                QTest::keyClicks(search, QStringLiteral("zzz"));
            settle();
            save(QStringLiteral("quests-directive-picker-empty"));
        }
    }
    closeDialogs(home);

    studio->openPackEditor();
    settle();
    save(QStringLiteral("quests-pack-editor-new"));
    closeDialogs(home);
    // Read once and used again for the export and send shots below; the pack editor above was
    // closed without saving.
    const QList<QuestPack> packs = _services->quests()->questPacks();
    if (!packs.isEmpty()) {
        studio->openPackEditor(packs.constFirst().id);
        settle();
        save(QStringLiteral("quests-pack-editor-edit"));
        closeDialogs(home);
    }

    studio->openDispatch(questId);
    settle();
    save(QStringLiteral("quests-dispatch-dialog"));
    closeDialogs(home);

    // The shot depends on the returned value: when nothing is returned there is no dialog to
    // picture, and the run moves on.
    if (studio->exportQuest(questId)) {
        settle();
        save(QStringLiteral("quests-export-quest"));
        closeDialogs(home);
    }
    if (!packs.isEmpty() && studio->exportPack(packs.constFirst().id)) {
        settle();
        save(QStringLiteral("quests-export-pack"));
        closeDialogs(home);
    }
    if (studio->sendQuest(questId)) {
        settle();
        save(QStringLiteral("quests-send-quest"));
        closeDialogs(home);
    }
    if (!packs.isEmpty() && studio->sendPack(packs.constFirst().id)) {
        settle();
        save(QStringLiteral("quests-send-pack"));
        closeDialogs(home);
    }

    studio->openImport();
    settle();
    // A small quest in JSON fills the field for the picture; the dialog is then closed without
    // importing it.
    if (auto* text = root()->findChild<QPlainTextEdit*>(QStringLiteral("questImportText")))
        text->setPlainText(QStringLiteral("{\"id\":\"shared-quest\",\"title\":\"Shared Quest\"}"));
    save(QStringLiteral("quests-import-dialog"));
    closeDialogs(home);

    // The earlier studio belongs to the wide home, so both pointers are replaced. The quest id is
    // a plain string and stays usable.
    home = openHome(AppRole::director, narrow);
    studio = studioOf(home);
    if (!studio)
        return;
    studio->openImport();
    settle();
    save(QStringLiteral("quests-import-dialog-narrow"));
    closeDialogs(home);
    studio->openDispatch(questId);
    settle();
    save(QStringLiteral("quests-dispatch-dialog-narrow"));
    closeDialogs(home);
}
