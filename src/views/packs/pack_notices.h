#pragma once

#include <QString>

class FloatingNotice;
class QWidget;

// The notices of the pack flows; a failure that the user must not miss is red.
class PackNotices {
public:
    PackNotices() = delete;

    static FloatingNotice* show(QWidget* context, const QString& text);
    // On the theme's danger colour; property "danger" is true.
    static FloatingNotice* showFailure(QWidget* context, const QString& text);
};
