// Quitting the real executable, a hundred times, in every state the link can
// be in: idle, connecting, in the middle of a TLS handshake (stalled, or
// finishing just as the application quits), in the middle of a publication and
// of an attachment download. Every quit ends the process normally, and the
// application is done within half a second of the quit.

#include "app_process.h"
#include "support/record_time.h"

#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString kChildCode = QStringLiteral("QUIT-7K4M");
const QString kChildSecret = QStringLiteral("quit-own-passphrase-1");
const QString kPartnerCode = QStringLiteral("QPRT-2XQ9");
const QString kPartnerSecret = QStringLiteral("quit-pair-secret-1");

// The application is done (the end of main()) within this long of the quit...
constexpr qint64 kQuitBudgetMs = 500;
// ...in nearly every run: a test machine busy with other work may stretch the
// odd one, never to a hang.
constexpr int kQuitsWithinBudget = 95;
// Every run, including the operating system's teardown of the process: well
// below the five seconds a quit waiting on Qt's network thread takes.
constexpr qint64 kExitBudgetMs = 3000;

// A TCP forwarder in front of a relay that holds back what the relay sends
// until it is released: the client's TLS handshake stays open until then and
// finishes at the moment of the release. Never released, it is a relay whose
// handshake never completes.
class HandshakeGate : public QObject {
public:
    explicit HandshakeGate(quint16 upstreamPort) : _upstreamPort(upstreamPort) {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }
    int connections() const { return _connections; }

    void release() {
        _held = false;
        for (const Pair& pair : std::as_const(_pairs))
            if (pair.client && !pair.pending->isEmpty()) {
                pair.client->write(*pair.pending);
                pair.pending->clear();
            }
    }

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        std::shared_ptr<QByteArray> pending;
    };

    void accept() {
        while (QTcpSocket* client = _server.nextPendingConnection()) {
            ++_connections;
            client->setParent(this);
            auto* upstream = new QTcpSocket(this);
            auto toUpstream = std::make_shared<QByteArray>();
            auto toClient = std::make_shared<QByteArray>();
            _pairs.append({client, toClient});
            QPointer<QTcpSocket> guardedClient(client);
            QPointer<QTcpSocket> guardedUpstream(upstream);
            connect(client, &QTcpSocket::readyRead, this, [=] {
                const QByteArray data = client->readAll();
                if (guardedUpstream && guardedUpstream->state() == QAbstractSocket::ConnectedState)
                    guardedUpstream->write(data);
                else
                    toUpstream->append(data);
            });
            connect(upstream, &QTcpSocket::connected, this, [=] {
                upstream->write(*toUpstream);
                toUpstream->clear();
            });
            connect(upstream, &QTcpSocket::readyRead, this, [=, this] {
                const QByteArray data = upstream->readAll();
                if (_held)
                    toClient->append(data);
                else if (guardedClient)
                    guardedClient->write(data);
            });
            connect(client, &QTcpSocket::disconnected, this, [=] {
                if (guardedUpstream)
                    guardedUpstream->disconnectFromHost();
            });
            connect(upstream, &QTcpSocket::disconnected, this, [=, this] {
                if (guardedClient && !_held)
                    guardedClient->disconnectFromHost();
            });
            upstream->connectToHost(QHostAddress::LocalHost, _upstreamPort);
        }
    }

    QTcpServer _server;
    quint16 _upstreamPort;
    bool _held = true;
    int _connections = 0;
    QList<Pair> _pairs;
};

enum class State { idle, connecting, handshakeStalled, handshakeAtQuit, publishing, downloading };

const char* stateName(State state) {
    switch (state) {
    case State::idle:
        return "idle";
    case State::connecting:
        return "connecting";
    case State::handshakeStalled:
        return "mid-handshake (stalled)";
    case State::handshakeAtQuit:
        return "mid-handshake (finishing at the quit)";
    case State::publishing:
        return "mid-publication";
    case State::downloading:
        return "mid-download";
    }
    return "?";
}

// The states a run reaches only once the relay has seen it: such a run is
// quit by the test (SIGTERM, the same path as closing the window) as soon as
// its relay shows it got there, however long a busy machine takes to start it.
bool quitOnceReached(State state) {
    return state == State::connecting || state == State::handshakeStalled || state == State::publishing ||
           state == State::downloading;
}

struct Run {
    State state = State::idle;
    int quitAfterMs = 0;  // quitOnceReached states: the test quits the run
    std::unique_ptr<QProcess> process;
    std::unique_ptr<HandshakeGate> gate;  // handshakeAtQuit only
    QByteArray output;
    qint64 quitAt = 0;
    qint64 stoppedAt = 0;
    qint64 exitedAt = 0;
    bool finished = false;
};

qint64 stamp(const QByteArray& output, const QByteArray& label) {
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith(label + ' '))
            return line.mid(label.size() + 1).trimmed().toLongLong();
    return 0;
}

}  // namespace

class TestAppQuit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hundredQuitsInEveryState();

private:
    void startRun(Run& run, int index);
    QString relayFor(State state) const;
    int seenBy(State state) const;

    QTemporaryDir _dir;
    QString _caFile;
    std::unique_ptr<TestRelay> _relay;         // answers at once
    std::unique_ptr<TestRelay> _slowUpgrade;   // takes the connection, never answers the upgrade
    std::unique_ptr<TestRelay> _slowPublish;   // never answers a publication
    std::unique_ptr<TestRelay> _slowDownload;  // never serves an attachment
    std::unique_ptr<HandshakeGate> _stalled;   // never completes a handshake
};

void TestAppQuit::initTestCase() {
    QVERIFY(_dir.isValid());
    QVERIFY2(!appprocess::quenvixExecutable().isEmpty(), "the quenvix executable is built next to the tests");
    _caFile = appprocess::writeRelayAuthority(_dir.filePath(QStringLiteral("certs")));
    QVERIFY(!_caFile.isEmpty());

    _relay = std::make_unique<TestRelay>();
    _slowUpgrade = std::make_unique<TestRelay>();
    _slowPublish = std::make_unique<TestRelay>();
    _slowDownload = std::make_unique<TestRelay>();
    for (TestRelay* relay : {_relay.get(), _slowUpgrade.get(), _slowPublish.get(), _slowDownload.get()})
        QVERIFY(relay->start());
    _slowUpgrade->setResponseDelayMs(120000);
    _slowPublish->setPublishAnswerDelayMs(120000);
    _slowDownload->setDownloadDelayMs(120000);
    _stalled = std::make_unique<HandshakeGate>(_relay->port());

    // What the partner broadcast earlier: long enough to come as an attachment,
    // which every start fetches from the replay.
    const SyncMessage note{
        .type = SyncMessageType::ping, .senderId = QStringLiteral("QPARTNER"), .timestamp = recordTime()};
    QVERIFY(!appprocess::injectFromPartner(*_slowDownload, kPartnerCode, kPartnerSecret, note,
                                           {{"x-filename", "payload.bin"}})
                 .isEmpty());
}

QString TestAppQuit::relayFor(State state) const {
    switch (state) {
    case State::idle:
        return _relay->host();
    case State::connecting:
        return _slowUpgrade->host();
    case State::handshakeStalled:
        return _stalled->host();
    case State::handshakeAtQuit:
        return {};  // a gate of its own
    case State::publishing:
        return _slowPublish->host();
    case State::downloading:
        return _slowDownload->host();
    }
    return {};
}

// How often the relay of a state has seen a run get there.
int TestAppQuit::seenBy(State state) const {
    const auto count = [](const QStringList& log, const QString& part) {
        return int(std::count_if(log.begin(), log.end(), [&](const QString& line) { return line.contains(part); }));
    };
    switch (state) {
    case State::connecting:
        return count(_slowUpgrade->requestLog(), QStringLiteral("/ws"));
    case State::handshakeStalled:
        return _stalled->connections();
    case State::publishing:
        return count(_slowPublish->requestLog(), QStringLiteral("POST /"));
    case State::downloading:
        return count(_slowDownload->requestLog(), QStringLiteral("GET /file/"));
    case State::idle:
    case State::handshakeAtQuit:
        return 0;
    }
    return 0;
}

void TestAppQuit::startRun(Run& run, int index) {
    QString relayHost = relayFor(run.state);
    if (run.state == State::handshakeAtQuit) {
        run.gate = std::make_unique<HandshakeGate>(_relay->port());
        relayHost = run.gate->host();
    }
    const QString profileDir = _dir.filePath(QStringLiteral("profile-%1").arg(index));
    if (run.state != State::idle) {
        QVERIFY(appprocess::writeLinkedProfile(
            profileDir, {.code = kChildCode,
                         .secret = kChildSecret,
                         .relayHost = relayHost,
                         .contact = appprocess::partnerOn(relayHost, kPartnerCode, kPartnerSecret)}));
    }
    run.process = std::make_unique<QProcess>();
    run.process->setProcessEnvironment(appprocess::recipeEnvironment(relayHost, _caFile));
    run.process->setStandardErrorFile(QProcess::nullDevice());
    QProcess* process = run.process.get();
    Run* self = &run;
    connect(process, &QProcess::readyReadStandardOutput, this, [self, process] {
        self->output += process->readAllStandardOutput();
        if (!self->quitAt) {
            self->quitAt = stamp(self->output, "quit");
            // The relay's half of the handshake arrives as the application quits.
            if (self->quitAt && self->gate)
                self->gate->release();
        }
    });
    // A start that fails ends the run at once, said as such, instead of
    // leaving it to look like an application that never quits.
    connect(process, &QProcess::errorOccurred, this, [self, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        self->output += "failed to start: " + process->errorString().toUtf8();
        self->finished = true;
    });
    connect(process, &QProcess::finished, this, [self, process] {
        self->exitedAt = appprocess::steadyNanoseconds();
        self->output += process->readAllStandardOutput();
        self->finished = true;
    });
    // A run the test quits still gets a quit time, far off, for its "stopped" stamp.
    const int quitAfterMs = quitOnceReached(run.state) ? 600000 : run.quitAfterMs;
    process->start(appprocess::quenvixExecutable(), {QStringLiteral("--profile"), profileDir,
                                                     QStringLiteral("--quit-after-ms"), QString::number(quitAfterMs)});
}

void TestAppQuit::hundredQuitsInEveryState() {
    // 100 quits; the states that need a moment to be reached quit a little later.
    const QList<QPair<State, int>> plan = {
        {State::idle, 15},       {State::connecting, 15}, {State::handshakeStalled, 15}, {State::handshakeAtQuit, 25},
        {State::publishing, 15}, {State::downloading, 15}};
    // Interleaved, so that every batch mixes the states.
    std::vector<std::unique_ptr<Run>> runs;
    for (int round = 0; runs.size() < 100; ++round) {
        for (const auto& [state, count] : plan) {
            if (round >= count)
                continue;
            auto run = std::make_unique<Run>();
            run->state = state;
            // An idle run quits at a moment of its own; a handshake that finishes at
            // the quit is quit early, before or while it starts.
            run->quitAfterMs = state == State::handshakeAtQuit ? 50 * (round % 6) : 700 + 60 * (round % 6);
            runs.push_back(std::move(run));
        }
    }
    // As many at once as the machine has cores (up to six): more would only
    // measure the scheduler.
    const int kAtOnce = std::clamp(QThread::idealThreadCount(), 2, 6);
    int withinBudget = 0;
    for (size_t first = 0; first < runs.size(); first += kAtOnce) {
        const size_t last = std::min(runs.size(), first + kAtOnce);
        // What each relay had seen before this batch, and how many of the batch it waits for.
        QHash<State, int> seenBefore;
        QHash<State, int> inBatch;
        for (size_t i = first; i < last; ++i) {
            seenBefore.insert(runs[i]->state, seenBy(runs[i]->state));
            ++inBatch[runs[i]->state];
            startRun(*runs[i], int(i));
        }
        // A run whose relay has seen every run of its state in the batch get there is quit.
        const auto quitTheReached = [&] {
            for (size_t i = first; i < last; ++i) {
                Run& run = *runs[i];
                if (!quitOnceReached(run.state) || run.quitAt || run.finished)
                    continue;
                if (seenBy(run.state) - seenBefore.value(run.state) < inBatch.value(run.state))
                    continue;
                run.quitAt = appprocess::steadyNanoseconds();
                run.process->terminate();
            }
        };
        const bool allEnded = QTest::qWaitFor(
            [&] {
                quitTheReached();
                return std::all_of(runs.begin() + qsizetype(first), runs.begin() + qsizetype(last),
                                   [](const auto& run) { return run->finished; });
            },
            30000);
        if (!allEnded) {
            // Which run hangs, in which state, and how far it got.
            QByteArray stuck;
            for (size_t i = first; i < last; ++i) {
                Run& run = *runs[i];
                if (run.finished)
                    continue;
                stuck += QByteArray(stateName(run.state)) + ", quit after " + QByteArray::number(run.quitAfterMs) +
                         " ms, process state " + QByteArray::number(int(run.process->state())) + ", printed: \"" +
                         run.output.trimmed() + "\"; ";
                run.process->kill();
                run.process->waitForFinished(5000);
            }
            QFAIL(("still running 30 s after starting: " + stuck).constData());
        }
        for (size_t i = first; i < last; ++i) {
            Run& run = *runs[i];
            const QByteArray what =
                QByteArray(stateName(run.state)) + ", quit after " + QByteArray::number(run.quitAfterMs) + " ms";
            QVERIFY2(run.process->exitStatus() == QProcess::NormalExit, what.constData());
            QVERIFY2(run.process->exitCode() == 0, what.constData());
            run.stoppedAt = stamp(run.output, "stopped");
            QVERIFY2(run.quitAt > 0 && run.stoppedAt >= run.quitAt, (what + ": " + run.output).constData());
            const qint64 quitMs = (run.stoppedAt - run.quitAt) / 1000000;
            const qint64 exitMs = (run.exitedAt - run.quitAt) / 1000000;
            if (quitMs < kQuitBudgetMs)
                ++withinBudget;
            else
                qWarning("%s: quitting took %lld ms", what.constData(), quitMs);
            QVERIFY2(exitMs < kExitBudgetMs, (what + ": exit took " + QByteArray::number(exitMs) + " ms").constData());
            run.process.reset();
        }
    }

    QVERIFY2(
        withinBudget >= kQuitsWithinBudget,
        qPrintable(QStringLiteral("%1 of 100 quits took %2 ms or longer").arg(100 - withinBudget).arg(kQuitBudgetMs)));

    // Each state was really reached: the relays saw what they hold back.
    const auto count = [](const QStringList& log, const QString& part) {
        return std::count_if(log.begin(), log.end(), [&](const QString& line) { return line.contains(part); });
    };
    const int perState = 15;
    const auto reached = [perState](qsizetype seen, const char* what) {
        if (seen >= perState)
            return true;
        qWarning("%lld of %d %s runs got there", static_cast<long long>(seen), perState, what);
        return false;
    };
    QVERIFY(reached(count(_slowUpgrade->requestLog(), QStringLiteral("/ws")), "connecting"));
    QVERIFY(reached(_stalled->connections(), "mid-handshake"));
    QVERIFY(reached(count(_slowPublish->requestLog(), QStringLiteral("POST /")), "mid-publication"));
    QVERIFY(reached(count(_slowDownload->requestLog(), QStringLiteral("GET /file/")), "mid-download"));
}

QTEST_GUILESS_MAIN(TestAppQuit)
#include "tst_app_quit.moc"
