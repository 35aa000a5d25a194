#pragma once

#include <QColor>
#include <QString>

// How a pack message's card and dialogs mark its kind.
struct PackKindStyle {
    QString label;      // "ORDER PACK"
    QString icon;       // an Icons name
    QColor colour;      // cyan, amber, purple; the theme's primary for an unknown type
    QString countOne;   // "Directive Included", for a count of one
    QString countMany;  // "Directives Included"
    bool known = false;

    // "3 Directives Included", "1 Directive Included".
    QString countText(qint64 count) const;
    static PackKindStyle of(const QString& packType);
};
