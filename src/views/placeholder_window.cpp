#include "views/placeholder_window.h"

#include <QVBoxLayout>

PlaceholderWindow::PlaceholderWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Quenvix"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* title = new QLabel(QStringLiteral("Quenvix"), central);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(font.pointSize() * 2);
    font.setBold(true);
    title->setFont(font);
    _status = new QLabel(central);
    _status->setObjectName(QStringLiteral("statusLabel"));
    _status->setAlignment(Qt::AlignCenter);
    _status->setTextFormat(Qt::PlainText);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(_status);
    layout->addStretch();
    setCentralWidget(central);
    resize(480, 320);
}

void PlaceholderWindow::setStatusText(const QString& text) { _status->setText(text); }
