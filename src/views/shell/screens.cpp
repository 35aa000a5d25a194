#include "views/shell/screens.h"

#include "app/app_services.h"
#include "core/security/security_service.h"
#include "views/shell/home_tabs.h"
#include "views/shell/placeholder_page.h"
#include "widgets/page_header.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QWidget* placeholderTab(AppRole role, int index) {
    const QList<HomeTab> tabs = HomeTabs::of(role);
    return new PlaceholderPage(tabs.at(index).label);
}

// Until the keypad lands: a PIN field that verifies through the security
// state, so a PIN set elsewhere never locks the user out.
QWidget* placeholderLock(AppServices* services) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("lockScreen"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* title = new QLabel(QObject::tr("Enter PIN"), page);
    title->setProperty("role", QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* field = new QLineEdit(page);
    field->setObjectName(QStringLiteral("lockPinField"));
    field->setEchoMode(QLineEdit::Password);
    field->setMaximumWidth(240);
    field->setAlignment(Qt::AlignCenter);
    layout->addWidget(field, 0, Qt::AlignHCenter);
    auto* error = new QLabel(page);
    error->setProperty("role", QStringLiteral("danger"));
    error->setAlignment(Qt::AlignCenter);
    layout->addWidget(error);
    layout->addStretch(2);
    QPointer<SecurityService> security = services->security();
    QObject::connect(field, &QLineEdit::returnPressed, page, [security, field, error] {
        if (security && !security->verifyPinSync(field->text())) {
            field->clear();
            error->setText(QObject::tr("Incorrect PIN"));
        }
    });
    return page;
}

// Until the calculator lands: a plain page whose title, held for a moment,
// leaves the disguise.
class PlaceholderDecoy : public PlaceholderPage {
public:
    explicit PlaceholderDecoy(SecurityService* security) : PlaceholderPage(QStringLiteral("Calculator")), _security(security) {
        setObjectName(QStringLiteral("panicDecoy"));
        _hold.setSingleShot(true);
        _hold.setInterval(800);
        connect(&_hold, &QTimer::timeout, this, [this] {
            if (_security)
                _security->exitPanic();
        });
    }

protected:
    void mousePressEvent(QMouseEvent*) override { _hold.start(); }
    void mouseReleaseEvent(QMouseEvent*) override { _hold.stop(); }

private:
    QPointer<SecurityService> _security;
    QTimer _hold;
};

}  // namespace

QWidget* Screens::tab(AppRole role, int index, AppServices* services) {
    Q_UNUSED(services);
    const int count = int(HomeTabs::of(role).size());
    if (index < 0 || index >= count)
        index = 0;
    return placeholderTab(role, index);
}

QWidget* Screens::pairingPage(AppServices* services) {
    Q_UNUSED(services);
    return page(QStringLiteral("Partner Link"), new PlaceholderPage(QStringLiteral("Partner Link")),
                QStringLiteral("pairingPage"));
}

QWidget* Screens::rewardsShopPage(AppServices* services) {
    return page(QStringLiteral("Rewards Shop"), tab(AppRole::player, 3, services), QStringLiteral("rewardsShopPage"));
}

QWidget* Screens::lockScreen(AppServices* services) { return placeholderLock(services); }

QWidget* Screens::panicDecoy(AppServices* services) { return new PlaceholderDecoy(services->security()); }

QWidget* Screens::page(const QString& title, QWidget* body, const QString& objectName) {
    auto* page = new QWidget;
    page->setObjectName(objectName);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageHeader(title, page));
    body->setParent(page);
    layout->addWidget(body, 1);
    return page;
}
