#pragma once

#include "views/packs/pack_import_flow.h"

#include <QString>

class AppServices;
class QWidget;

// The reward-pack library's export, import (file, clipboard, the import sheet)
// and send, with their texts. `context` is the library page.
class RewardPackFiles {
public:
    RewardPackFiles() = delete;

    static void exportPack(QWidget* context, AppServices* services, const QString& packId);
    // The sheet "Import Reward Pack" with its file and clipboard entries
    // (objectNames "rewardImportFromFile", "rewardImportFromClipboard").
    static void showImportSheet(QWidget* context, AppServices* services);
    static void importFromFile(QWidget* context, AppServices* services);
    static void importFromClipboard(QWidget* context, AppServices* services);
    static void processImportData(QWidget* context, AppServices* services, const QString& text);
    static void promptPasswordForDecryption(QWidget* context, AppServices* services, const QString& text);
    static void sendViaChat(QWidget* context, AppServices* services, const QString& packId);

    static PackImportReader reader(AppServices* services);
    static PackImportTexts importTexts();
};
