/*
 * Builds a fixed page once, in its constructor: a title and a wrapped line of text, both centred
 * in one column.
 */
#include "views/shell/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& name, QWidget* parent) : QWidget(parent), _name(name) {
    setObjectName(QStringLiteral("placeholderPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch(1);
    auto* title = new QLabel(name, this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    // Shows the name literally, even if it contains something that looks like markup.
    title->setTextFormat(Qt::PlainText);
    title->setProperty("role", QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* line = new QLabel(tr("This screen is coming in a later version."), this);
    line->setProperty("role", QStringLiteral("secondary"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    layout->addWidget(line);
    // Twice the stretch of the top, so the text sits above the middle, with a third of the spare
    // height over it.
    layout->addStretch(2);
}
