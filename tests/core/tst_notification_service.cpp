/*
 * Installs a recording callback as the toast backend, calls the show operations and compares the
 * title and body that come out. The PowerShell script is checked by reading it back: textsOf()
 * finds its CreateTextNode calls and readSingleQuotedLiteral() undoes the quoting, so a text has
 * to survive the round trip unchanged. Process starts go to a fake set with
 * ProcessLauncher::setLaunch(), so the expected command line can be inspected without a
 * PowerShell. The backend, the lock and disguise flags and the launch hook are static state shared
 * by the tests, which is why they are reset before and after each one.
 */
#include "core/notifications/freedesktop_toast.h"
#include "core/notifications/notification_service.h"
#include "core/notifications/powershell_toast.h"
#include "core/notifications/toast_text.h"
#include "platform/process_launcher.h"

#include <QDBusConnection>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <optional>
#include <stdexcept>

namespace {

using Toast = std::pair<QString, QString>;
using Show = std::function<void()>;

// Two code units: the sign U+26A0 and the variation selector U+FE0F behind it. A title or body
// that carries the sign alone does not compare equal.
const QString kWarning = QStringLiteral("\u26A0\uFE0F");

// Reads a PowerShell single-quoted literal starting at `from` (its opening
// quote) the way PowerShell does: any of the five single-quote characters
// closes it unless another one follows, in which case the pair stands for one
// character. Returns the text and sets `end` just past the closing quote; no
// closing quote gives none.
std::optional<QString> readSingleQuotedLiteral(const QString& script, qsizetype from, qsizetype& end) {
    // U+2018 to U+201B are the four typographic quotes that PowerShell treats like the straight
    // one. Leaving them out here would let a text closed early by a curly quote pass as intact.
    auto isQuote = [](QChar c) { return c == QLatin1Char('\'') || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B); };
    // An argument that does not begin with a quote is no literal. Giving none makes textsOf()
    // stop, and the missing text then shows up in the comparison.
    if (from >= script.size() || !isQuote(script.at(from)))
        return std::nullopt;
    QString text;
    for (qsizetype i = from + 1; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (!isQuote(c)) {
            text.append(c);
            continue;
        }
        // A doubled quote stands for its first character. In 'it''s' the quote at index 3 has
        // another at 4, so one quote is appended and i skips to 4; the s follows, the quote at 6
        // closes the literal and end becomes 7.
        if (i + 1 < script.size() && isQuote(script.at(i + 1))) {
            text.append(c);
            ++i;
            continue;
        }
        // end is written on this path only, so a caller may use it only when a text was returned.
        end = i + 1;
        return text;
    }
    return std::nullopt;
}

// The texts that the two CreateTextNode calls of a toast script receive, and
// what follows each literal on its line (which must be the call's own end).
struct ScriptTexts {
    QStringList texts;
    QStringList after;
};

// Collects the literals in script order, title first and body second. A call whose literal cannot
// be read ends the scan with the texts found so far.
ScriptTexts textsOf(const QString& script) {
    ScriptTexts result;
    const QString call = QStringLiteral("CreateTextNode(");
    qsizetype at = script.indexOf(call);
    while (at >= 0) {
        qsizetype end = -1;
        const std::optional<QString> text = readSingleQuotedLiteral(script, at + call.size(), end);
        if (!text)
            return result;
        result.texts.append(*text);
        const qsizetype lineEnd = script.indexOf(QLatin1Char('\n'), end);
        // A length of -1 makes mid() take everything up to the end of the script, which is needed
        // when the last line has no line break.
        result.after.append(script.mid(end, lineEnd < 0 ? -1 : lineEnd - end));
        // The search goes on behind the literal just read, so a text that itself contains the
        // call's name is not taken for another call.
        at = script.indexOf(call, end);
    }
    return result;
}

// Puts the low byte first: A1 26 becomes 0x26A1. The quint8 casts matter because a plain char of
// 0x80 or more may be negative and would set the upper bits of the result. An odd last byte is
// dropped.
QString decodeUtf16le(const QByteArray& bytes) {
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(quint8(bytes.at(i)) | (quint8(bytes.at(i + 1)) << 8))));
    return text;
}

}  // namespace

class TestNotificationService : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each data row, so a row starts with
    // no backend, neither flag set and no launch hook, whatever the row before it did.
    void init() {
        NotificationService::setBackend({});
        NotificationService::setLockShown(false);
        NotificationService::setDisguiseShown(false);
        ProcessLauncher::setLaunch({});
    }
    // The tests install lambdas that hold references to their own local lists. Resetting
    // afterwards as well removes those lambdas once the lists are gone.
    void cleanup() { init(); }

    void showOperationsComposeTitleAndBody_data();
    void showOperationsComposeTitleAndBody();
    void backendFailureNeverReachesTheCaller();
    void theDisguiseSilencesAndTheLockHidesTheContent();

    void hostileTextsStayInsideTheirLiterals_data();
    void hostileTextsStayInsideTheirLiterals();
    void textsLoseNulAndAreCut();
    void scriptTravelsEncodedWithoutAConsole();
    void powerShellToastStartsThroughTheLauncher();
    void initKeepsAnInstalledBackend();
    void launchFailuresAreSwallowed();
    void offWindowsNothingIsStarted();

    void markupIsEscapedOnlyForAServiceThatReadsIt_data();
    void markupIsEscapedOnlyForAServiceThatReadsIt();
    void withoutABusNothingIsSentAndNothingWaits();
};

// A row holds the whole call as a closure because the operations take different parameters. The
// closure runs in the test function, after the recording backend is in place, and not while the
// table is built.
void TestNotificationService::showOperationsComposeTitleAndBody_data() {
    QTest::addColumn<Show>("show");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");

    QTest::newRow("generic") << Show([] { NotificationService::showGenericNotification("T", "B"); }) << "T"
                             << "B";
    QTest::newRow("chat") << Show([] { NotificationService::showChatMessageNotification("hi there", "Sam"); })
                          << QStringLiteral("\U0001F4AC Message from Sam") << "hi there";

    QTest::newRow("dispatched with tokens")
        << Show([] { NotificationService::showOrderDispatchedNotification("Ann", "Kneel", 15, "Posture"); })
        << QStringLiteral("\u26A1 New Directive from Ann") << "Posture (+15 tokens)\nKneel";
    // The bracket after the order's title depends on the count: 15 gives "(+15 tokens)", 1 gives
    // "(+1 token)", and 0 or no value gives no bracket at all.
    QTest::newRow("dispatched one token is singular")
        << Show([] { NotificationService::showOrderDispatchedNotification("Ann", "D", 1, "T"); })
        << QStringLiteral("\u26A1 New Directive from Ann") << "T (+1 token)\nD";
    QTest::newRow("dispatched zero tokens")
        << Show([] { NotificationService::showOrderDispatchedNotification("Ann", "D", 0, "T"); })
        << QStringLiteral("\u26A1 New Directive from Ann") << "T\nD";
    // An empty sender is replaced by "Director" so that the title does not end in a bare "from".
    QTest::newRow("dispatched no tokens, no name")
        << Show([] { NotificationService::showOrderDispatchedNotification("", "D", std::nullopt, "T"); })
        << QStringLiteral("\u26A1 New Directive from Director") << "T\nD";

    // The seconds are split into minutes and a rest: 125 is 2 times 60 plus 5, shown as 2m 5s.
    // This line appears only when the proof is early and the seconds are known.
    QTest::newRow("proof early with seconds")
        << Show([] { NotificationService::showProofSubmittedNotification(true, 125, QString("Pat"), "Run"); })
        << kWarning + " [EARLY SUBMISSION]  Proof from Pat"
        << "Submitted verification proof for \"Run\"\n" + kWarning + " Incomplete Action Timer: 2m 5s left on timer!";
    QTest::newRow("proof early without seconds")
        << Show([] { NotificationService::showProofSubmittedNotification(true, std::nullopt, QString("Pat"), "Run"); })
        << kWarning + " [EARLY SUBMISSION]  Proof from Pat"
        << "Submitted verification proof for \"Run\"";
    // The 30 seconds are passed on purpose: without the early flag they must not reach the body.
    // The absent name becomes "Player".
    QTest::newRow("proof on time ignores seconds")
        << Show([] { NotificationService::showProofSubmittedNotification(false, 30, std::nullopt, "Run"); })
        << QStringLiteral("\U0001F4E5  Proof from Player") << "Submitted verification proof for \"Run\"";
    // The optional does hold a value here, but an empty one, and it has to be treated like an
    // absent name.
    QTest::newRow("proof with empty name")
        << Show([] { NotificationService::showProofSubmittedNotification(false, std::nullopt, QString(), "Run"); })
        << QStringLiteral("\U0001F4E5  Proof from Player") << "Submitted verification proof for \"Run\"";

    QTest::newRow("approved with tokens")
        << Show([] { NotificationService::showProofReviewedNotification(true, QString("Dom"), "Run", 20); })
        << QStringLiteral("\u2705 Directive Approved (Dom)") << "\"Run\" has been Verified & Approved (+20 tokens).";
    // Unlike a dispatched order, an approval tells zero apart from absent: 0 is shown as "(+0
    // tokens)", while a call without the argument shows no bracket.
    QTest::newRow("approved with zero tokens")
        << Show([] { NotificationService::showProofReviewedNotification(true, std::nullopt, "Run", 0); })
        << QStringLiteral("\u2705 Directive Approved (Director)")
        << "\"Run\" has been Verified & Approved (+0 tokens).";
    QTest::newRow("approved without tokens")
        << Show([] { NotificationService::showProofReviewedNotification(true, QString(), "Run"); })
        << QStringLiteral("\u2705 Directive Approved (Director)") << "\"Run\" has been Verified & Approved.";
    // The 20 tokens are handed over although the proof is rejected, to show that the verdict
    // decides and not the presence of a number.
    QTest::newRow("rejected never shows tokens")
        << Show([] { NotificationService::showProofReviewedNotification(false, QString("Dom"), "Run", 20); })
        << QStringLiteral("\u274C Directive Rejected (Dom)") << "\"Run\" has been Rejected / Revision Requested.";

    QTest::newRow("failed with reason") << Show([] {
        NotificationService::showOrderFailedNotification("Pat", QString("Too slow"), "Run");
    }) << QStringLiteral("\u274C Directive Failed (Pat)")
                                        << "\"Run\" failed or was forfeited by Pat.\nReason: Too slow";
    // An empty reason counts as none, so the body must not end in a "Reason:" line with nothing
    // after it. The empty name is replaced in the title and in the body alike.
    QTest::newRow("failed, empty reason and name")
        << Show([] { NotificationService::showOrderFailedNotification("", QString(), "Run"); })
        << QStringLiteral("\u274C Directive Failed (Player)") << "\"Run\" failed or was forfeited by Player.";
    QTest::newRow("failed without reason")
        << Show([] { NotificationService::showOrderFailedNotification("Pat", std::nullopt, "Run"); })
        << QStringLiteral("\u274C Directive Failed (Pat)") << "\"Run\" failed or was forfeited by Pat.";

    QTest::newRow("pairing request") << Show([] {
        NotificationService::showPairingRequestNotification("AB12-CD34", "Kim");
    }) << QStringLiteral("\U0001F517 Partner Pairing Request")
                                     << "Kim (AB12-CD34) wants to connect and sync directives with you.";
}

void TestNotificationService::showOperationsComposeTitleAndBody() {
    QFETCH(Show, show);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QList<Toast> toasts;
    // The backend appends to a local list by reference, so the count shows that one call gives
    // exactly one toast.
    NotificationService::setBackend([&](const QString& t, const QString& b) { toasts.append({t, b}); });
    show();
    // Checked before first() is used, because first() must not be called on an empty list; a
    // failed QCOMPARE leaves the function here.
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().first, title);
    QCOMPARE(toasts.first().second, body);
}

// There is no explicit check for the throwing backend: an exception that got out of a show
// operation would end this function before its last line.
void TestNotificationService::backendFailureNeverReachesTheCaller() {
    NotificationService::setBackend([](const QString&, const QString&) { throw std::runtime_error("no toast"); });
    NotificationService::showChatMessageNotification("x", "y");
    NotificationService::showPairingRequestNotification("c", "n");
    // With no backend set, showing has to return quietly, as it does before
    // NotificationService::init() has run.
    NotificationService::setBackend({});
    NotificationService::showGenericNotification("nothing", "shown");
}

void TestNotificationService::hostileTextsStayInsideTheirLiterals_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::newRow("straight quotes") << "it's' ; Remove-Item C:\\ -Recurse; '"
                                     << "\"double\" and 'single'";
    // Doubling the straight quote alone is not enough: the first curly quote in the body would
    // close the literal, and the words behind it would be read as commands.
    QTest::newRow("typographic quotes") << QStringLiteral("\u2018a\u2019b\u201Ac\u201Bd\u2019")
                                        << QStringLiteral("\u2019); Stop-Computer; (\u2018");
    // PowerShell expands these only in double-quoted strings. In a single-quoted literal they are
    // plain characters, so they have to come back exactly as they went in.
    QTest::newRow("subexpressions and variables") << "$(Stop-Computer) $env:USERNAME ${x}"
                                                  << "@(1) $($true)";
    // The backtick is no escape character in a single-quoted literal either, so it must be neither
    // doubled nor dropped, even as the last character before the closing quote.
    QTest::newRow("backticks and escapes") << "`n`'`$ `"
                                           << "tail `";
    // A single-quoted literal may run over several lines, so line breaks stay as they are. The
    // body opens with a quote and a bracket, the very characters that end the call in the script.
    QTest::newRow("line breaks") << "one\ntwo\r\nthree"
                                 << "')\n[System.Diagnostics.Process]::Start('calc')\n#";
    QTest::newRow("double-quoted here-string markers") << "@\"\n\"@"
                                                       << "@'\n'@";
    // A text ending in a quote puts three quotes in a row: the first two are the pair for the
    // text, the third closes the literal.
    QTest::newRow("quote at the end") << "end'" << QStringLiteral("end\u2019");
    // The literal is just two quotes. The second is followed by a bracket, so it closes at once
    // and the reader returns an empty text, which is not the same as none.
    QTest::newRow("empty") << ""
                           << "";
}

void TestNotificationService::hostileTextsStayInsideTheirLiterals() {
    QFETCH(QString, title);
    QFETCH(QString, body);
    const QString script = PowerShellToast::script(title, body);
    const ScriptTexts found = textsOf(script);
    QCOMPARE(found.texts, QStringList({title, body}));
    // Each literal closes exactly where its call ends: nothing of the text
    // runs as script.
    QCOMPARE(found.after, QStringList({QStringLiteral(")) | Out-Null"), QStringLiteral(")) | Out-Null")}));
    // The only other literals are the fixed ones of the template.
    QCOMPARE(script.count(QStringLiteral("CreateTextNode(")), 2);
    // The template's own last call has to stay the end of the script, so no text may add anything
    // behind it.
    QVERIFY(script.endsWith(QStringLiteral("CreateToastNotifier('Quenvix').Show($toast)")));
}

void TestNotificationService::textsLoseNulAndAreCut() {
    QCOMPARE(ToastText::sanitized(QString("a") + QChar(u'\0') + "b"), QStringLiteral("ab"));
    const QString long1000 = QString(1000, QLatin1Char('x'));
    // A text of exactly 1000 UTF-16 units is kept whole; with two more, the cut brings it back to
    // the same 1000.
    QCOMPARE(ToastText::sanitized(long1000), long1000);
    QCOMPARE(ToastText::sanitized(long1000 + "yz"), long1000);
    // A cut through an emoji drops the whole emoji, not half of it.
    const QString emojiAtCut = QString(999, QLatin1Char('x')) + QStringLiteral("\U0001F4AC") + "tail";
    // The emoji takes two units, at index 999 and 1000. A cut at 1000 would leave the first half
    // alone, so the result has 999 units.
    QCOMPARE(ToastText::sanitized(emojiAtCut), QString(999, QLatin1Char('x')));
    // Here the emoji fills index 998 and 999, ends right at the limit and stays.
    const QString emojiBeforeCut = QString(998, QLatin1Char('x')) + QStringLiteral("\U0001F4AC") + "tail";
    QCOMPARE(ToastText::sanitized(emojiBeforeCut), emojiBeforeCut.left(1000));

    // script() has to apply the same limits by itself, since its callers hand it the raw texts.
    const QString script = PowerShellToast::script(QString("ti") + QChar(u'\0') + "tle", QString(5000, 'b'));
    QVERIFY(!script.contains(QChar(u'\0')));
    QCOMPARE(textsOf(script).texts, QStringList({QStringLiteral("title"), QString(1000, 'b')}));
}

void TestNotificationService::scriptTravelsEncodedWithoutAConsole() {
    const QString title = QStringLiteral("\u26A1 New Directive from O'Brien");
    const QString body = QStringLiteral("\"quoted\" $(whoami)\n`tick`");
    const QStringList args = PowerShellToast::arguments(title, body);
    // The last argument is the script and is checked on its own below; everything before it is
    // fixed and must not depend on the texts.
    QCOMPARE(args.mid(0, args.size() - 1), QStringList({"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                                        "-WindowStyle", "Hidden", "-EncodedCommand"}));
    QVERIFY(!args.contains(QStringLiteral("-Command")));
    const QString encoded = args.last();
    // This alphabet has no spaces, quotes or backslashes, so the command line needs no quoting of
    // its own around the script.
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+=*$"));
    QVERIFY(base64.match(encoded).hasMatch());
    // PowerShell expects Base64 over UTF-16 with the low byte first for -EncodedCommand. Decoding
    // it the same way must give the very script, including the sign and the apostrophe in the
    // title.
    QCOMPARE(decodeUtf16le(QByteArray::fromBase64(encoded.toLatin1())), PowerShellToast::script(title, body));
}

void TestNotificationService::powerShellToastStartsThroughTheLauncher() {
    QList<std::pair<QString, QStringList>> started;
    // Stands in for the real start: it notes the program and its arguments and reports success.
    ProcessLauncher::setLaunch([&](const QString& program, const QStringList& args) {
        started.append({program, args});
        return true;
    });
    // The reset left no backend, so a toast asked for before NotificationService::init() is
    // dropped and is not kept for later.
    NotificationService::showGenericNotification("before", "init");
    QVERIFY(started.isEmpty());

#ifdef Q_OS_WIN
    NotificationService::init();
#else
    // Off Windows init() installs the desktop bus's layer, which starts no process.
    NotificationService::init();
    NotificationService::showGenericNotification("on the bus", "only");
    QVERIFY(started.isEmpty());
    // Set by hand here, so that the checks below cover the PowerShell path on each platform, not
    // only where init() chooses it.
    NotificationService::setBackend(&PowerShellToast::show);
#endif
    NotificationService::showPairingRequestNotification("AB12-CD34", "Kim's");
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().first, QStringLiteral("powershell"));
    // The expected arguments are built from the raw texts with the apostrophe in them, so the
    // service must pass the texts on without quoting them first.
    QCOMPARE(started.first().second,
             PowerShellToast::arguments(QStringLiteral("\U0001F517 Partner Pairing Request"),
                                        "Kim's (AB12-CD34) wants to connect and sync directives with you."));
}

void TestNotificationService::initKeepsAnInstalledBackend() {
    QList<Toast> toasts;
    NotificationService::setBackend([&](const QString& t, const QString& b) { toasts.append({t, b}); });
    int launches = 0;
    // The expression counts the call and is true at the same time, so a start would look
    // successful and still be noticed by the count.
    ProcessLauncher::setLaunch([&](const QString&, const QStringList&) { return ++launches > 0; });
    NotificationService::init();
    NotificationService::showGenericNotification("t", "b");
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(launches, 0);
}

void TestNotificationService::launchFailuresAreSwallowed() {
    NotificationService::init();
    ProcessLauncher::setLaunch([](const QString&, const QStringList&) -> bool { throw std::runtime_error("gone"); });
    NotificationService::showGenericNotification("t", "b");
    // Asked directly because off Windows the toast above does not go through the launcher. An
    // exception from the hook has to come back as false on each platform.
    QVERIFY(!ProcessLauncher::startDetached("powershell", {}));
    // A start that merely reports failure takes another path than one that throws, and it must be
    // just as quiet.
    ProcessLauncher::setLaunch([](const QString&, const QStringList&) { return false; });
    NotificationService::showOrderFailedNotification("p", std::nullopt, "t");
}

void TestNotificationService::offWindowsNothingIsStarted() {
#ifdef Q_OS_WIN
    QSKIP("Windows starts PowerShell");
#else
    // This call does not go through the hook of setLaunch(). The program is a standard Unix
    // command that would normally start, so false means the start was refused and not that the
    // program was missing.
    QVERIFY(!ProcessLauncher::platformStartDetached(QStringLiteral("true"), {}));
    NotificationService::init();
    NotificationService::showGenericNotification("t", "b");
#endif
}

// Under the disguise nothing is shown at all; under the lock a toast still
// tells that something came, but neither who sent it nor what it says.
void TestNotificationService::theDisguiseSilencesAndTheLockHidesTheContent() {
    QList<Toast> toasts;
    NotificationService::setBackend([&](const QString& t, const QString& b) { toasts.append({t, b}); });
    const auto showEach = [] {
        NotificationService::showOrderDispatchedNotification("Ann", "Kneel", 15, "Posture");
        NotificationService::showProofReviewedNotification(true, QString("Dom"), "Run", 20);
        NotificationService::showChatMessageNotification("meet at 8", "Sam");
    };
    // The title is a constant and the body is empty, so nothing of the order, the verdict or the
    // message can be in it.
    const Toast neutral{QString::fromUtf8(NotificationService::kLockedTitle), QString()};

    NotificationService::setLockShown(true);
    showEach();
    // Three different operations have to give three equal toasts; a difference would tell which
    // kind of event came.
    QCOMPARE(toasts, QList<Toast>(3, neutral));

    // The disguise wins over the lock: not even the neutral toast.
    NotificationService::setDisguiseShown(true);
    showEach();
    QCOMPARE(toasts.size(), 3);

    NotificationService::setDisguiseShown(false);
    NotificationService::setLockShown(false);
    NotificationService::showChatMessageNotification("meet at 8", "Sam");
    // Three toasts from the lock plus this one make four. The three asked for under the disguise
    // are lost and are not shown afterwards.
    QCOMPARE(toasts.size(), 4);
    QCOMPARE(toasts.last(), Toast(QStringLiteral("\U0001F4AC Message from Sam"), "meet at 8"));
}

void TestNotificationService::markupIsEscapedOnlyForAServiceThatReadsIt_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("withMarkup");
    QTest::newRow("verdict") << "\"Run\" has been Verified & Approved."
                             << "\"Run\" has been Verified &amp; Approved.";
    // Only the ampersand and the angle brackets are replaced. The double quotes stay, since the
    // body is text between tags and not an attribute value.
    QTest::newRow("tags") << "<b>bold</b> <a href=\"x\">link</a> <img src=\"file:///etc/passwd\"/>"
                          << "&lt;b&gt;bold&lt;/b&gt; &lt;a href=\"x\"&gt;link&lt;/a&gt; &lt;img "
                             "src=\"file:///etc/passwd\"/&gt;";
    // Text that already looks escaped is escaped once more, so that the reader sees what was
    // typed: &lt; goes out as &amp;lt; and is displayed as &lt; again.
    QTest::newRow("entities stay text") << "&amp; &lt; &#60;"
                                        << "&amp;amp; &amp;lt; &amp;#60;";
    QTest::newRow("plain") << "line one\nline two"
                           << "line one\nline two";
}

void TestNotificationService::markupIsEscapedOnlyForAServiceThatReadsIt() {
    QFETCH(QString, body);
    QFETCH(QString, withMarkup);
    QCOMPARE(FreedesktopToast::bodyFor(body, true), withMarkup);
    // A service that reads no markup would display the entities literally, so for it the body has
    // to stay untouched.
    QCOMPARE(FreedesktopToast::bodyFor(body, false), body);
}

void TestNotificationService::withoutABusNothingIsSentAndNothingWaits() {
    // The socket path does not exist, which gives an unconnected bus without touching the
    // desktop's own. The connection has a name of its own, so the default one is not replaced.
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/quenvix-test-bus"), QStringLiteral("quenvix-no-bus"));
    QVERIFY(!noBus.isConnected());
    FreedesktopToast::showOn(noBus, QStringLiteral("\u26A1 New Directive from Ann"), QStringLiteral("Posture"));
    // A call counted as in flight here would wait for a reply that no bus can send.
    QCOMPARE(FreedesktopToast::toastsInFlight(), 0);
    // Qt keeps connections by name for the whole process, so the name is given back.
    QDBusConnection::disconnectFromBus(QStringLiteral("quenvix-no-bus"));
}

// No window is needed, so the tests run on a QCoreApplication and need no display.
QTEST_GUILESS_MAIN(TestNotificationService)
#include "tst_notification_service.moc"
