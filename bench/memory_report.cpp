// The memory of the real executable at 1x and 10x a heavy user's data, with
// the relay closed and with it connected, each against a bare Qt Widgets
// window measured in the same run:
//
//   memory_report [--runs N] [--settle-ms MS] [--cached-sessions K] [--build DIR] [--app QUENVIX]
//
// 1x is the demo profile's heavy size, 10x its `--scale 10`. Each profile is
// linked to a loopback relay (TLS, on a thread of its own) that connects at
// start. "Closed" points the link at a port where nothing listens. "Connected"
// starts on a relay that holds nothing. "Connected, K earlier sessions" starts
// on a relay that still holds what K earlier sessions of the same profile
// published (their state reports to the own topic and to each Director), as
// a relay does for a day: the start-up replays them. Every run has a fresh
// copy of its profile and a fresh relay, so the runs are alike; the figures
// are the resident memory just before the timed quit (settled) and the peak
// up to then (VmHWM).
#include "link/partner_service.h"
#include "platform/sqlite_preferences_store.h"
#include "relay_thread.h"
#include "scale_runs.h"
#include "support/test_certificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Where nothing listens: the link keeps trying, as with a relay that is down.
const QString kClosedRelay = QStringLiteral("127.0.0.1:9");

// The profile in `dir` connects at start, to `relayHost`, and so do its
// contacts' publications.
bool linkTo(const QString& dir, const QString& relayHost) {
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openProfile(dir);
    if (!store)
        return false;
    if (!store->setString(QStringLiteral("pairing_custom_relay"), relayHost) ||
        !store->setBool(QStringLiteral("pairing_auto_connect"), true))
        return false;
    PartnerService partners(store.get());
    partners.init();
    for (PartnerContact contact : partners.contacts()) {
        contact.customRelayHost = relayHost;
        partners.updateContact(contact);
    }
    return true;
}

// What a relay held once an earlier session had run: every publication,
// with the headers it came with.
using Publications = QList<TestRelay::Published>;

void setRelayEnvironment(const QString& host, const QString& authority) {
    qputenv("QUENVIX_DEFAULT_RELAY", host.toUtf8());
    qputenv("QUENVIX_FALLBACK_RELAY", host.toUtf8());
    qputenv("QUENVIX_EXTRA_CA", authority.toUtf8());
}

struct Setup {
    QString quenvix;
    QString scratch;
    QString authority;  // the test relay's CA file
    QStringList quitAfter;
    int copies = 0;

    QString freshCopy(const QString& profile) {
        const QString copy = QDir(scratch).filePath(QStringLiteral("run-%1").arg(++copies));
        copyProfile(profile, copy);
        return copy;
    }

    // A run of a fresh copy of `profile` linked to `relayHost`.
    Run linkedRun(const QString& profile, const QString& relayHost) {
        const QString dir = freshCopy(profile);
        Run run;
        if (linkTo(dir, relayHost)) {
            setRelayEnvironment(relayHost, authority);
            run = runOnce(quenvix, QStringList{QStringLiteral("--profile"), dir} + quitAfter);
        }
        QDir(dir).removeRecursively();
        return run;
    }

    // A run on a relay of its own that holds `sessions` times what `earlier` published.
    Run connectedRun(const QString& profile, const Publications& earlier, int sessions) {
        RelayThread relay;
        if (!relay.started())
            return {};
        for (int i = 0; i < sessions; ++i)
            for (const TestRelay::Published& message : earlier)
                relay.inject(message.topic, message.body, message.headers);
        return linkedRun(profile, relay.host());
    }

    // What one session of `profile` publishes while it runs.
    Publications earlierSession(const QString& profile) {
        RelayThread relay;
        if (!relay.started())
            return {};
        linkedRun(profile, relay.host());
        Publications published;
        relay.onRelay([&] { published = relay.relay()->published(); });
        return published;
    }
};

struct Series {
    std::vector<double> app, bare;
    void add(const Run& appRun, const Run& bareRun, double Run::*field) {
        app.push_back(appRun.*field);
        bare.push_back(bareRun.*field);
    }
};

struct ScaleFigures {
    Series closedSettled, closedPeak, emptySettled, emptyPeak, cachedSettled, cachedPeak;
    qsizetype cachedPublications = 0;
    qint64 cachedBytes = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--help"))) {
        out << "usage: memory_report [--runs N] [--settle-ms MS] [--cached-sessions K] [--build DIR] [--app "
               "QUENVIX]\n";
        return 0;
    }
    const int runs = countOption(arguments, QStringLiteral("--runs"), 3, 1);
    const int settleMs = countOption(arguments, QStringLiteral("--settle-ms"), 6000, 0);
    const int sessions = countOption(arguments, QStringLiteral("--cached-sessions"), 10, 1);
    const std::optional<ReportPrograms> programs =
        reportPrograms(arguments, QCoreApplication::applicationDirPath(), "memory_report", err);
    if (!programs)
        return 2;
    Setup setup;
    setup.quenvix = programs->quenvix;
    const QString& bare = programs->bare;
    const QString& demo = programs->demo;
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir scratch;
    setup.scratch = scratch.path();
    if (!TestCertificates::instance().writeTo(scratch.path())) {
        err << "memory_report: the test relay's certificates could not be written\n";
        return 1;
    }
    setup.authority = QDir(scratch.path()).filePath(QStringLiteral("ca.pem"));
    setup.quitAfter = {QStringLiteral("--quit-after-ms"), QString::number(settleMs)};

    struct Scale {
        QString name;
        QStringList demoArguments;
        QString profile;
        ScaleFigures figures;
    };
    std::vector<Scale> scales = {{QStringLiteral("1x"), {QStringLiteral("--heavy")}, {}, {}},
                                 {QStringLiteral("10x"), {QStringLiteral("--scale"), QStringLiteral("10")}, {}, {}}};
    for (Scale& scale : scales) {
        err << "writing the " << scale.name << " profile...\n";
        err.flush();
        scale.profile = QDir(scratch.path()).filePath(QStringLiteral("profile-") + scale.name);
        const QByteArray written = '"' + QFile::encodeName(demo) + "\" \"" + QFile::encodeName(scale.profile) + "\" " +
                                   scale.demoArguments.join(QLatin1Char(' ')).toLocal8Bit() + " >/dev/null";
        if (std::system(written.constData()) != 0) {
            err << "memory_report: the " << scale.name << " profile could not be written\n";
            return 1;
        }
    }

    const auto bareRun = [&] { return runOnce(bare, setup.quitAfter); };
    bareRun();  // warms the page cache and the font cache
    for (Scale& scale : scales) {
        err << "an earlier session at " << scale.name << "...\n";
        err.flush();
        const Publications earlier = setup.earlierSession(scale.profile);
        ScaleFigures& figures = scale.figures;
        figures.cachedPublications = earlier.size() * sessions;
        for (const TestRelay::Published& message : earlier)
            figures.cachedBytes += message.body.size() * sessions;
        for (int i = 0; i < runs; ++i) {
            err << scale.name << ", run " << (i + 1) << " of " << runs << "\n";
            err.flush();
            Run b = bareRun();
            const Run closed = setup.linkedRun(scale.profile, kClosedRelay);
            figures.closedSettled.add(closed, b, &Run::settledRssMiB);
            figures.closedPeak.add(closed, b, &Run::settledHwmMiB);
            b = bareRun();
            const Run empty = setup.connectedRun(scale.profile, earlier, 0);
            figures.emptySettled.add(empty, b, &Run::settledRssMiB);
            figures.emptyPeak.add(empty, b, &Run::settledHwmMiB);
            b = bareRun();
            const Run cached = setup.connectedRun(scale.profile, earlier, sessions);
            figures.cachedSettled.add(cached, b, &Run::settledRssMiB);
            figures.cachedPeak.add(cached, b, &Run::settledHwmMiB);
        }
    }

    out << "\n"
        << runs << " runs of each, quit " << settleMs
        << " ms after showing; ratio = quenvix / bare window of the same run; spread = min-max over the runs\n";
    for (const Scale& scale : scales)
        out << scale.name << ": the relay holds " << scale.figures.cachedPublications << " publications ("
            << QString::number(double(scale.figures.cachedBytes) / (1024.0 * 1024.0), 'f', 1) << " MiB) from "
            << sessions << " earlier sessions\n";
    Table table{out};
    table.header();
    for (const Scale& scale : scales) {
        const ScaleFigures& f = scale.figures;
        const QString cached = QStringLiteral("connected, %1 earlier sessions").arg(sessions);
        const auto label = [&](const QString& state, const char* what) {
            return QStringLiteral("%1, %2, %3").arg(scale.name, state, QString::fromLatin1(what));
        };
        table.compared(label(QStringLiteral("relay closed"), "settled (RSS MiB)"), f.closedSettled.app,
                       f.closedSettled.bare, QStringLiteral("-"));
        table.compared(label(QStringLiteral("relay closed"), "peak (VmHWM MiB)"), f.closedPeak.app, f.closedPeak.bare,
                       QStringLiteral("-"));
        table.compared(label(QStringLiteral("connected"), "settled (RSS MiB)"), f.emptySettled.app, f.emptySettled.bare,
                       QStringLiteral("as closed"));
        table.compared(label(QStringLiteral("connected"), "peak (VmHWM MiB)"), f.emptyPeak.app, f.emptyPeak.bare,
                       QStringLiteral("as closed"));
        table.compared(label(cached, "settled (RSS MiB)"), f.cachedSettled.app, f.cachedSettled.bare,
                       QStringLiteral("as closed"));
        table.compared(label(cached, "peak (VmHWM MiB)"), f.cachedPeak.app, f.cachedPeak.bare,
                       QStringLiteral("as closed"));
    }
    return 0;
}
