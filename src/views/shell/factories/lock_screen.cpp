#include "views/shell/screen_factories.h"

#include "app/app_services.h"
#include "core/security/security_service.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

// Until the keypad lands: a PIN field that verifies through the security
// state, so a PIN set elsewhere never locks the user out.
QWidget* ScreenFactories::lockScreen(AppServices* services) {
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
