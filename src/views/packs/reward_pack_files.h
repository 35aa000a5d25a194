#pragma once

#include "views/packs/pack_library_files.h"

// The reward-pack library's export, import (file, clipboard, the import sheet)
// and send, with their texts. `context` is the library page.
class RewardPackFiles : public PackLibraryFiles<RewardPack> {
public:
    RewardPackFiles() = delete;

    // The sheet "Import Reward Pack" with its file and clipboard entries
    // (objectNames "rewardImportFromFile", "rewardImportFromClipboard").
    static void showImportSheet(QWidget* context, AppServices* services);
};
