#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class ElidedLabel;
class QLabel;
class QPushButton;
class SecurityService;

// The emergency disguise: a plain pocket calculator with a dark face that
// stands in for everything else while the panic flag is up. "=" on the exit
// code, or a long press on the title, leaves it. Works from the keyboard as
// a desktop calculator does (digits, . + - * / % = Enter, Esc for C).
// objectNames: "panicDecoy", "calculatorDisplay", "calculatorTitle",
// "calculatorHelp", and "calculatorKey_<label>" for each key, where the label
// of ÷ × - + ± % = is div mul sub add neg pct eq, "." is dot and C is clear.
class PanicDecoyView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* exitCode = "8686";

    explicit PanicDecoyView(SecurityService* security, QWidget* parent = nullptr);

    QString display() const { return _display; }
    // Applies one key by its label ("7", "÷", "±", "C", "=", …).
    void pressKey(const QString& label);
    static QString keyObjectName(const QString& label);

    // The display text of a result: the shortest digits that read back as the
    // same double, plain from 1e-6 up to below 1e21, otherwise with a signed
    // exponent; a whole number without its fraction.
    static QString formatResult(double value);
    // The display read as a number; anything that is not one counts as 0.
    static double readNumber(const QString& text);

    // How long the title must be held; a field so tests can shorten it.
    int longPressMs = 600;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _onKeyPress(const QString& label);
    QWidget* _buildKeypad();
    void _showHowToExit();
    void _leave();

    QPointer<SecurityService> _security;
    QString _display = QStringLiteral("0");
    double _accumulator = 0;
    QString _pendingOperator;
    bool _replaceOnNextKey = false;
    ElidedLabel* _displayLabel = nullptr;
    QLabel* _title = nullptr;
    QTimer _longPress;
};
