#include "widgets/page_header.h"

#include "widgets/page_back_button.h"
#include "widgets/wrapping_label.h"

#include <QHBoxLayout>
#include <QToolButton>

PageHeader::PageHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageHeader"));
    _layout = new QHBoxLayout(this);
    _layout->setContentsMargins(8, 8, 16, 8);
    _layout->setSpacing(8);

    // The arrow goes back first; the signal follows.
    _back = new PageBackButton(this);
    connect(_back, &QToolButton::clicked, this, &PageHeader::backClicked);
    _layout->addWidget(_back);

    // A title longer than a narrow window goes on two lines rather than being cut.
    _title = new WrappingLabel(title, this);
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setObjectName(QStringLiteral("pageTitle"));
    _title->setProperty("role", QStringLiteral("title"));
    _layout->addWidget(_title, 1);
}

void PageHeader::setTitle(const QString& title) { _title->setText(title); }

QString PageHeader::title() const { return _title->text(); }

void PageHeader::addTrailingWidget(QWidget* widget) {
    if (!widget)
        return;
    _layout->addWidget(widget, 0, Qt::AlignVCenter);
}
