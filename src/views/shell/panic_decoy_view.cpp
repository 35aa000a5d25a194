/*
 * Runs a pocket calculator whose state is the text on its display, one stored number, one waiting
 * operator and a flag that the next entry replaces the display. Button clicks, typed keys and
 * pressKey all meet in _onKeyPress, which reads the display through readNumber, calculates on "="
 * and writes the result back through formatResult, so those two must understand each other's text.
 * Two paths end in _leave, which calls exitPanic on the security service: "=" while the display
 * shows the exit code, and the timer that eventFilter starts when the title is pressed.
 */
#include "views/shell/panic_decoy_view.h"

#include "core/security/security_service.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/theme_colors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// The disguise must look like any phone calculator whatever the theme, so
// its face uses the fixed calculator colours rather than the palette.
namespace {

const QString kFace = QStringLiteral("#1E1E1E");
const QString kOrange = QStringLiteral("#FF9F0A");
const QString kLightGrey = QStringLiteral("#A5A5A5");
const QString kDarkGrey = QStringLiteral("#333333");

// Compares with the labels on the keys, so multiplication is the sign × and not the letter x;
// keyPressEvent translates typed letters and slashes before they get here.
bool isOperator(const QString& label) {
    return label == QStringLiteral("+") || label == QStringLiteral("-") || label == QStringLiteral("×") ||
           label == QStringLiteral("÷");
}

}  // namespace

QString PanicDecoyView::keyObjectName(const QString& label) {
    static const QHash<QString, QString> names{
        {QStringLiteral("÷"), QStringLiteral("div")},  {QStringLiteral("×"), QStringLiteral("mul")},
        {QStringLiteral("-"), QStringLiteral("sub")},  {QStringLiteral("+"), QStringLiteral("add")},
        {QStringLiteral("±"), QStringLiteral("neg")},  {QStringLiteral("%"), QStringLiteral("pct")},
        {QStringLiteral("="), QStringLiteral("eq")},   {QStringLiteral("."), QStringLiteral("dot")},
        {QStringLiteral("C"), QStringLiteral("clear")}};
    // A label without an entry, such as a digit, names itself: "7" gives calculatorKey_7 while "÷"
    // gives calculatorKey_div.
    return QStringLiteral("calculatorKey_") + names.value(label, label);
}

double PanicDecoyView::readNumber(const QString& text) {
    // These three words are what formatResult writes for values that are not finite. The pattern
    // below would reject them, and a calculation carried on from such a result would then start
    // from 0.
    if (text == QStringLiteral("Infinity"))
        return std::numeric_limits<double>::infinity();
    if (text == QStringLiteral("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    if (text == QStringLiteral("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    // Accepts what typing can leave half finished, "5." as 5 and ".5" as 0.5, and the exponent
    // form of formatResult, such as "1e+21". A lone "." or "1.2.3" does not match and counts as 0.
    static const QRegularExpression number(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(text).hasMatch())
        return 0;
    const QByteArray latin = text.toLatin1();
    double value = 0;
    // from_chars ignores the locale, so the decimal sign is a dot whatever the system's language.
    const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large in magnitude reads as infinity, too small as zero, like a calculator would.
        const bool negative = latin.startsWith('-');
        // from_chars reports overflow and underflow with the same error and leaves value
        // untouched, so the sign of the exponent tells them apart: "1e400" becomes infinity,
        // "1e-400" becomes 0.
        const int e = latin.toLower().indexOf('e');
        const bool tiny = e >= 0 && latin.mid(e + 1).toLongLong() < 0;
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (error != std::errc() || end != latin.constData() + latin.size())
        return 0;
    return value;
}

// Takes the shortest digits from to_chars and places the decimal point itself, since the switch
// between plain and exponent form follows fixed limits. The checks for NaN, infinity and zero come
// first because the digit handling below needs a finite value other than zero.
QString PanicDecoyView::formatResult(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (value == 0)
        return QStringLiteral("0");  // "0.0" and "-0.0" both show as the integer 0

    // The shortest round-trip digits and their decimal exponent.
    char buffer[64];
    // The sign is left out here and put back at the end. 1234.5 comes out as "1.2345e+03", which
    // splits into the digits "12345" and the exponent 3.
    const auto scientific =
        std::to_chars(buffer, buffer + sizeof buffer, std::abs(value), std::chars_format::scientific);
    const std::string text(buffer, scientific.ptr);
    const size_t ePos = text.find('e');
    std::string digits = text.substr(0, ePos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(text.substr(ePos + 1));
    const bool negative = std::signbit(value);

    QString shown;
    // Three places for the point: 0.05 has digits "5" and exponent -2, giving "0." + "0" + "5";
    // 1500 has "15" and 3, giving "15" + "00" + ".0"; 1234.5 has "12345" and 3, giving "1234" +
    // "." + "5". The ".0" marks a whole number for the next step.
    if (exponent >= -6 && exponent <= 20) {
        const int n = int(digits.size());
        std::string plain;
        if (exponent < 0)
            plain = "0." + std::string(size_t(-exponent - 1), '0') + digits;
        else if (exponent + 1 >= n)
            plain = digits + std::string(size_t(exponent + 1 - n), '0') + ".0";
        else
            plain = digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
        if (plain.size() >= 2 && plain.compare(plain.size() - 2, 2, ".0") == 0) {
            // A whole number shows its exact value, not the padded shortest digits.
            char whole[400];
            // 2 to the power of 60 has the shortest digits 1152921504606847, which padding would
            // turn into 1152921504606847000; this writes 1152921504606846976. Values here stay
            // below 1e21, so the buffer is ample.
            const auto exact = std::to_chars(whole, whole + sizeof whole, std::abs(value), std::chars_format::fixed, 0);
            plain.assign(whole, exact.ptr);
        }
        shown = QString::fromStdString(plain);
    } else {
        // One digit goes before the point, and the point is left out when no digit follows: 1e21
        // shows as "1e+21", 0.00000015 as "1.5e-7".
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1)
            mantissa += "." + digits.substr(1);
        shown = QString::fromStdString(mantissa) + QStringLiteral("e") +
                (exponent < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(std::abs(exponent));
    }
    return negative ? QStringLiteral("-") + shown : shown;
}

PanicDecoyView::PanicDecoyView(SecurityService* security, QWidget* parent) : QWidget(parent), _security(security) {
    setObjectName(QStringLiteral("panicDecoy"));
    setAccessibleName(QStringLiteral("Calculator"));
    // The calculator takes its keys typed, wherever the focus is; its buttons are for the pointer.
    setProperty("takesTypedKeys", true);
    setFocusPolicy(Qt::StrongFocus);
    // A QWidget subclass paints a style sheet background only with this attribute. The selector in
    // the sheet must match the object name set above, and it keeps the background from spreading
    // to the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#panicDecoy { background: %1; }").arg(kFace));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 20);
    layout->setSpacing(12);

    auto* bar = new QHBoxLayout;
    _title = new QLabel(QStringLiteral("Calculator"), this);
    _title->setObjectName(QStringLiteral("calculatorTitle"));
    _title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 600;").arg(kLightGrey));
    // A QLabel has no signal for being held down, so eventFilter watches its mouse events.
    _title->installEventFilter(this);
    bar->addWidget(_title);
    bar->addStretch(1);
    auto* help = new QToolButton(this);
    help->setObjectName(QStringLiteral("calculatorHelp"));
    help->setToolTip(QStringLiteral("How to Exit"));
    help->setAccessibleName(QStringLiteral("How to Exit"));
    help->setIcon(Icons::icon(QStringLiteral("help_outline"), QColor(kLightGrey)));
    help->setIconSize(QSize(22, 22));
    help->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 17px; padding: 5px; }").arg(kDarkGrey));
    help->setFocusPolicy(Qt::TabFocus);
    connect(help, &QToolButton::clicked, this, &PanicDecoyView::_showHowToExit);
    bar->addWidget(help);
    layout->addLayout(bar);

    layout->addStretch(1);
    _displayLabel = new ElidedLabel(_display, this);
    _displayLabel->setObjectName(QStringLiteral("calculatorDisplay"));
    _displayLabel->setTextFormat(Qt::PlainText);
    _displayLabel->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    _displayLabel->setStyleSheet(QStringLiteral("color: white; font-size: 64px; font-weight: 200; padding: 0 8px;"));
    QFont thin = _displayLabel->font();
    thin.setWeight(QFont::ExtraLight);
    _displayLabel->setFont(thin);
    // Ignoring the width hint keeps a long number from widening the window; the label takes the
    // width it is given.
    _displayLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(_displayLabel);
    layout->addWidget(_buildKeypad());

    _longPress.setSingleShot(true);
    connect(&_longPress, &QTimer::timeout, this, &PanicDecoyView::_leave);
}

QWidget* PanicDecoyView::_buildKeypad() {
    auto* keypad = new QWidget(this);
    keypad->setMaximumWidth(520);
    auto* grid = new QGridLayout(keypad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    const QStringList rows[] = {{QStringLiteral("C"), QStringLiteral("±"), QStringLiteral("%"), QStringLiteral("÷")},
                                {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("×")},
                                {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("-")},
                                {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("+")},
                                {QStringLiteral("0"), QStringLiteral("."), QStringLiteral("=")}};
    for (int r = 0; r < 5; ++r) {
        int column = 0;
        for (const QString& label : rows[r]) {
            auto* key = new QPushButton(label, keypad);
            key->setObjectName(keyObjectName(label));
            key->setAccessibleName(label);
            // A click must not move the keyboard focus to a button, or typed keys would go there
            // first instead of to keyPressEvent.
            key->setFocusPolicy(Qt::NoFocus);
            key->setMinimumHeight(64);
            key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            QString background = kDarkGrey;
            QString text = QStringLiteral("white");
            if (isOperator(label) || label == QStringLiteral("=")) {
                background = kOrange;
            } else if (label == QStringLiteral("C") || label == QStringLiteral("±") || label == QStringLiteral("%")) {
                background = kLightGrey;
                text = QStringLiteral("black");
            }
            key->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 32px;"
                               " font-size: 28px; font-weight: 500; padding: 0px; }"
                               "QPushButton:pressed { background: %3; }")
                    .arg(background, text, QColor(background).lighter(135).name()));
            connect(key, &QPushButton::clicked, this, [this, label] { _onKeyPress(label); });
            // The last row has three keys for four columns: "0" covers columns 0 and 1, "." lands
            // in 2 and "=" in 3, under the operators.
            const int span = label == QStringLiteral("0") ? 2 : 1;
            grid->addWidget(key, r, column, 1, span);
            column += span;
        }
    }
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    auto* centred = new QWidget(this);
    auto* row = new QHBoxLayout(centred);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // The keypad takes nearly all the width until it reaches its maximum of 520; beyond that the
    // two stretches share the rest and keep it in the middle.
    row->addWidget(keypad, 100);
    row->addStretch(1);
    return centred;
}

// The label is not checked: whatever is not "C", an operator or "=" goes onto the display as text.
void PanicDecoyView::pressKey(const QString& label) { _onKeyPress(label); }

// For 12 + 3 =, "+" stores 12 and leaves it showing, "3" replaces it, and "=" works out 12 + 3,
// shows 15 and forgets the operator. The digit typed after that starts a new number.
void PanicDecoyView::_onKeyPress(const QString& label) {
    if (label == QStringLiteral("C")) {
        // _replaceOnNextKey needs no reset, because a display of "0" is replaced by the next key
        // anyway.
        _display = QStringLiteral("0");
        _accumulator = 0;
        _pendingOperator.clear();
    } else if (isOperator(label)) {
        _accumulator = readNumber(_display);
        _pendingOperator = label;
        _replaceOnNextKey = true;
    } else if (label == QStringLiteral("=")) {
        // Tested before any arithmetic and against the display's exact text, so a waiting operator
        // makes no difference. The early return leaves the display as it was.
        if (_display == QLatin1String(exitCode)) {
            _leave();
            return;
        }
        const double x = readNumber(_display);
        const double a = _accumulator;
        // With no operator waiting, "=" keeps the number and only tidies its text: "1.50" becomes
        // "1.5".
        double result = x;
        if (_pendingOperator == QStringLiteral("+"))
            result = a + x;
        else if (_pendingOperator == QStringLiteral("-"))
            result = a - x;
        else if (_pendingOperator == QStringLiteral("×"))
            result = a * x;
        else if (_pendingOperator == QStringLiteral("÷"))
            result = x != 0 ? a / x : 0;
        _display = formatResult(result);
        _pendingOperator.clear();
        _replaceOnNextKey = true;
    } else {
        if (_display == QStringLiteral("0") || _replaceOnNextKey) {
            _display = label;
            _replaceOnNextKey = false;
        } else {
            _display += label;
        }
    }
    _displayLabel->setFullText(_display);
}

void PanicDecoyView::_leave() {
    _longPress.stop();
    // The QPointer turns null if the service is destroyed first; leaving then does nothing.
    if (_security)
        _security->exitPanic();
}

void PanicDecoyView::_showHowToExit() {
    OverlayDialog* dialog = OverlayDialog::open(this, QStringLiteral("Calculator Decoy"),
                                                QStringLiteral("Enter ") + QLatin1String(exitCode) +
                                                    QStringLiteral(" = to exit and return to the main application."));
    dialog->setObjectName(QStringLiteral("calculatorHelpDialog"));
    dialog->setTitleIcon(QStringLiteral("info"), ThemeColors::current().primary);
    dialog->setDefaultButton(dialog->addButton(QStringLiteral("OK"), QVariant()));
}

bool PanicDecoyView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _title) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The hold time is read at each press, so a changed longPressMs counts from the next
            // one. Letting go or a Leave event before it runs out stops the timer, and nothing
            // happens.
            _longPress.start(longPressMs);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Leave) {
            _longPress.stop();
            return event->type() == QEvent::MouseButtonRelease;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Translates a typed key into a keypad label, so typing and clicking share one handler. A comma
// counts as the decimal point, for keyboards whose number pad has one.
void PanicDecoyView::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const int key = event->key();
    QString label;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || text == QStringLiteral("="))
        label = QStringLiteral("=");
    else if (key == Qt::Key_Escape || key == Qt::Key_Delete ||
             text.compare(QStringLiteral("c"), Qt::CaseInsensitive) == 0)
        label = QStringLiteral("C");
    else if (text == QStringLiteral("*") || text == QStringLiteral("x") || text == QStringLiteral("×"))
        label = QStringLiteral("×");
    else if (text == QStringLiteral("/") || text == QStringLiteral("÷"))
        label = QStringLiteral("÷");
    else if (text == QStringLiteral(",") || text == QStringLiteral("."))
        label = QStringLiteral(".");
    else if (text.size() == 1 && QStringLiteral("0123456789+-%±").contains(text))
        label = text;
    if (label.isEmpty()) {
        // The base class ignores the event, which lets a parent widget handle keys the calculator
        // has no use for.
        QWidget::keyPressEvent(event);
        return;
    }
    _onKeyPress(label);
}
