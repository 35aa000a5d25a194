/*
 * Shows a sheet that offers two ways to import a reward pack, from a file or from the clipboard. A
 * press on either button closes the sheet and then runs that button's action, which starts the
 * import only if the widget that opened the sheet still exists.
 */
#include "views/packs/reward_pack_files.h"

#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

void RewardPackFiles::showImportSheet(QWidget* context, AppServices* services) {
    OverlayDialog* sheet = OverlayDialog::open(context, QStringLiteral("Import Reward Pack"));
    sheet->setObjectName(QStringLiteral("rewardImportSheet"));
    sheet->setTitleIcon(QStringLiteral("upload"), sheet->palette().color(QPalette::Highlight));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Turns null if the page is destroyed while the sheet is open; both actions test it before
    // importing.
    QPointer<QWidget> guard = context;
    // Capturing by reference works because this helper is called only inside this method. The
    // click handler runs later, so it copies the sheet pointer and the action.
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
        // The sheet is closed before the action runs, so the import does not start with the sheet
        // still waiting for a choice.
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, action] {
            sheet->done({});
            action();
        });
    };
    entry(QStringLiteral("rewardImportFromFile"), QStringLiteral("folder_copy"),
          QStringLiteral("Open .rewardpack or .json File"), QStringLiteral("Import from local storage or downloads"),
          [guard, services] {
              if (guard)
                  importFromFile(guard, services);
          });
    entry(QStringLiteral("rewardImportFromClipboard"), QStringLiteral("content_copy"),
          QStringLiteral("Paste from Clipboard"), QStringLiteral("Paste raw or encrypted JSON string"),
          [guard, services] {
              if (guard)
                  importFromClipboard(guard, services);
          });
    sheet->setContent(content);
    sheet->addButton(QStringLiteral("Cancel"), {}, QStringLiteral("text"))
        ->setObjectName(QStringLiteral("rewardImportCancel"));
}
