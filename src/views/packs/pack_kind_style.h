#pragma once

#include <QColor>
#include <QString>

// How a pack message's card and dialogs mark its kind.
struct PackKindStyle {
    QString label;      // "ORDER PACK"
    QString icon;       // an Icons name
    QColor colour;      // cyan, amber, purple; the theme's primary for an unknown type
    QString countLine;  // "%1 Directives Included"
    bool known = false;

    static PackKindStyle of(const QString& packType);
};
