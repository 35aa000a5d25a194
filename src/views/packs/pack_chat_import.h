#pragma once

#include "models/chat_message.h"

#include <QCoro/QCoroTask>

class AppServices;
class QWidget;

// The import of a pack message into the receiver's own libraries, and its preview.
class PackChatImport {
public:
    PackChatImport() = delete;

    // "Import" asks before replacing a record of another title; "Reinstall"
    // (`reinstall`) replaces without asking. An unknown packType says it cannot be imported.
    static QCoro::Task<bool> importPackFromMessage(QWidget* context, AppServices* services, ChatMessage message,
                                                   bool reinstall);
    // The preview dialog ("Could not preview pack: <error>" when the data is no such record).
    static void showPackPreviewDialog(QWidget* context, AppServices* services, const ChatMessage& message);
};
