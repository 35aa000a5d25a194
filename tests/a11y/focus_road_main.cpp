// quenvix-focus-road: a conversation over a lived-in profile, with the system's
// file dialog as the user meets it, for a client that drives it by X key
// events and reads it over the desktop's accessibility bus
// (tests/a11y/focus_road.py). Run under an X server with a window manager and
// the bus up; the client speaks to it over stdin and stdout:
//   in:  "RESET"    the attached photo goes, open panels close, the focus is
//                   put on the attach button
//   out: "READY"    done, the window active
//   in:  "FILES"    where the client finds the files to pick
//   out: "FILES <folder>"
// The window shows until stdin closes.

#include "a11y_program.h"
#include "link/partner_service.h"
#include "platform/local_time_zone.h"
#include "support/demo_profile.h"
#include "support/demo_services.h"
#include "support/line_commands.h"
#include "support/screen_fixture.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/messenger_test_helpers.h"
#include "widgets/accessible_roles.h"
#include "widgets/app_style.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QToolButton>

namespace {

class Road {
public:
    Road(ChatConversationView* view, QString files)
        : _view(view),
          _files(std::move(files)),
          _lines([this](const QByteArray& command) { _run(command); }, [] { QCoreApplication::quit(); }) {}

private:
    void _say(const QString& line) { _lines.say(line); }

    void _run(const QByteArray& command) {
        if (command == "RESET")
            _reset();
        else if (command == "FILES")
            _say(QStringLiteral("FILES ") + _files);
    }

    void _reset() {
        if (OverlayDialogHost* host = OverlayDialogHost::existing(_view))
            for (OverlayPanel* panel : host->panels())
                panel->done();
        _view->setPendingPhoto(std::nullopt);
        _view->activateWindow();
        if (!QTest::qWaitForWindowActive(_view, 10000)) {
            _say(QStringLiteral("FAIL the window never became active"));
            return;
        }
        _view->findChild<QToolButton*>(QStringLiteral("chatAttachButton"))->setFocus(Qt::OtherFocusReason);
        _say(QStringLiteral("READY"));
    }

    ChatConversationView* _view;
    QString _files;
    LineCommands _lines;
};

}  // namespace

int main(int argc, char* argv[]) {
    pinLocalTimeZoneLookup();
    QApplication app(argc, argv);
    a11yprogram::prepare(/*drivesFileDialogs=*/true);

    QTemporaryDir files;
    if (!a11yprogram::writePictures(files, /*withRefusedOne=*/true))
        return 1;

    ScreenFixture fixture;
    AppServices* services = startOnDemoProfile(fixture);
    if (!services)
        return 1;
    std::optional<PartnerContact> partner;
    for (const PartnerContact& contact : services->partners()->contacts())
        if (contact.displayName == DemoProfileWriter::kDirectorName)
            partner = contact;
    if (!partner) {
        QTextStream(stderr) << "the demo profile has no conversation\n";
        return 1;
    }

    int status = 0;
    {
        ChatConversationView view(services, *partner);
        view.setWindowTitle(QStringLiteral("Quenvix"));
        ScreenFixture::showAt(&view, 640, 760);
        Road road(&view, files.path());
        if (qEnvironmentVariableIsSet("QUENVIX_FOCUS_ROAD_TRACE"))
            QObject::connect(qApp, &QApplication::focusChanged, [](QWidget* from, QWidget* to) {
                QTextStream(stderr) << "focus " << (from ? from->objectName() : QStringLiteral("-")) << " -> "
                                    << (to ? to->objectName() + QLatin1Char(' ') + to->metaObject()->className()
                                           : QStringLiteral("-"))
                                    << " active " << (QApplication::activeWindow() ? 1 : 0) << '\n';
            });
        status = QApplication::exec();
    }
    services->stop();
    return status;
}
