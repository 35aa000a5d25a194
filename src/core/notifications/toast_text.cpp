/*
 * Works on a copy, removing NULs before it measures the length.
 */
#include "core/notifications/toast_text.h"

QString ToastText::sanitized(const QString& text) {
    QString clean = text;
    clean.remove(QChar(u'\0'));
    if (clean.size() > kLongestText) {
        qsizetype end = kLongestText;
        // A pair at indexes 999 and 1000 moves the cut to 999.
        if (clean.at(end - 1).isHighSurrogate() && clean.at(end).isLowSurrogate())
            --end;
        clean.truncate(end);
    }
    return clean;
}
