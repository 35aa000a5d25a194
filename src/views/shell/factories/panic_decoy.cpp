#include "views/shell/screen_factories.h"

#include "app/app_services.h"
#include "core/security/security_service.h"
#include "views/shell/placeholder_page.h"

#include <QPointer>
#include <QTimer>

namespace {

// Until the calculator lands: a plain page that, held for a moment, leaves
// the disguise.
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

QWidget* ScreenFactories::panicDecoy(AppServices* services) { return new PlaceholderDecoy(services->security()); }
