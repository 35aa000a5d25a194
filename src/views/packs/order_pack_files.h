#pragma once

#include "views/packs/pack_import_flow.h"

#include <QString>

class AppServices;
class QWidget;

// The order-pack library's export, import and send, with their texts; the
// library connects its buttons to these. `context` is the library page.
class OrderPackFiles {
public:
    OrderPackFiles() = delete;

    // "Export to File (.orderpack)": the export dialog for the pack as it is now.
    static void exportPack(QWidget* context, AppServices* services, const QString& packId);
    // "Import from File (.orderpack)".
    static void importFromFile(QWidget* context, AppServices* services);
    static void importFromClipboard(QWidget* context, AppServices* services);
    // A text as read from a file or the clipboard (the passphrase prompt follows when it is encrypted).
    static void processImportData(QWidget* context, AppServices* services, const QString& text);
    static void promptPasswordForDecryption(QWidget* context, AppServices* services, const QString& text);
    // "Send Pack via Chat".
    static void sendViaChat(QWidget* context, AppServices* services, const QString& packId);

    // Reads an order pack (bounded) and installs it by id: the installed pack of
    // that id is replaced in its place, any other is appended.
    static PackImportReader reader(AppServices* services);
    static PackImportTexts importTexts();
};
