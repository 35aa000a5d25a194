/*
 * Builds the contacts, messages and encoded pictures that the messenger tests hand to the real
 * services or straight to the page.
 */
#pragma once

#include "app/app_services.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "models/chat_message.h"
#include "models/partner_contact.h"
#include "support/closed_port.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

// Contacts, messages and pictures for the messenger screen tests.
namespace MessengerTest {

inline PartnerContact contact(const QString& id, const QString& name, const QString& code,
                              PartnerRole role = PartnerRole::submissive) {
    return PartnerContact{.id = id,
                          .displayName = name,
                          .pairingCode = code,
                          .pairingSecret = QStringLiteral("secret-") + id,
                          .role = role,
                          .customRelayHost = closedLocalHost()};
}

// The direction decides sender and read flag together: an outgoing message comes from "me" and
// starts read, an incoming one carries the partner's id and starts unread. The id is left to
// ChatMessage, so a test that needs a known id sets it afterwards.
inline ChatMessage message(const QString& partnerId, const QString& text, const QDateTime& at, bool outgoing,
                           std::optional<QString> photo = std::nullopt) {
    return ChatMessage{.partnerId = partnerId,
                       .senderId = outgoing ? QStringLiteral("me") : partnerId,
                       .text = text,
                       .imageBase64 = std::move(photo),
                       .timestamp = at,
                       .isOutgoing = outgoing,
                       .isRead = outgoing};
}

inline QByteArray imageBytes(const QSize& size, const char* format = "PNG") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&image);
        // A second colour in the top left quarter, 32 by 24 of a 64 by 48 picture.
        painter.fillRect(QRect(0, 0, size.width() / 2, size.height() / 2), QColor(220, 80, 60));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
inline QString photoBase64(const QSize& size = {64, 48}, const char* format = "JPEG") {
    return QString::fromLatin1(imageBytes(size, format).toBase64());
}

}  // namespace MessengerTest
