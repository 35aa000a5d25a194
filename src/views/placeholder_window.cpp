/*
 * Builds a centred window with a title over three text lines and fills the lines from two
 * services. The constructor leaves the lines empty; attach() then stores the services, ties
 * refresh() to both changed signals and runs it once, so the current state shows without waiting
 * for a signal. Each refresh rewrites all three lines.
 */
#include "views/placeholder_window.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/sync_service.h"

#include <QVBoxLayout>

namespace {
// Plain text keeps markup characters in a service's message literal, and the selectable text lets
// the user copy the pairing code.
QLabel* plainLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
}  // namespace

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
    _status = plainLabel(QStringLiteral("statusLabel"), central);
    _identity = plainLabel(QStringLiteral("identityLabel"), central);
    _figures = plainLabel(QStringLiteral("figuresLabel"), central);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(_status);
    layout->addWidget(_identity);
    layout->addWidget(_figures);
    layout->addStretch();
    setCentralWidget(central);
    resize(480, 320);
}

// Meant to be called once: a further call adds connections and drops none.
void PlaceholderWindow::attach(AppServices* services) {
    _services = services;
    connect(services->sync(), &SyncService::changed, this, &PlaceholderWindow::refresh);
    connect(services->engine(), &OrderEngine::changed, this, &PlaceholderWindow::refresh);
    refresh();
}

// The text stays only until the next refresh(), which overwrites it with the sync service's
// message.
void PlaceholderWindow::setStatusText(const QString& text) { _status->setText(text); }

// Reads through _services without a check, so it may run only after attach().
void PlaceholderWindow::refresh() {
    const SyncService* sync = _services->sync();
    const OrderEngine* engine = _services->engine();
    _status->setText(sync->statusMessage());
    _identity->setText(QStringLiteral("Pairing code: %1").arg(sync->pairingCode()));
    _figures->setText(QStringLiteral("Tokens: %1 · Orders: %2")
                          .arg(engine->stats().tokens)
                          .arg(engine->activeOrders().size()));
}
