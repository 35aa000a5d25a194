#pragma once

#include <QObject>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>
#include <source_location>

// Finding and clicking a widget by its object name without taking the whole
// test program down: QTest aborts the process when it is handed a null
// widget, so one renamed object name would end every test after it. These
// fail the one test function instead, naming the widget that is missing:
//
//   CLICK(dialog, "scheduleSave");                   // the first widget so named
//   CLICK_AS(QPushButton, dialog, "scheduleSave");   // the first push button so named
//   auto* save = checkedwidgets::named<QPushButton>(dialog, "scheduleSave");
//   QVERIFY(save);                                   // the failure names it already
//
// CLICK and CLICK_AS return from the calling function when the widget is
// missing, as QVERIFY does.
namespace checkedwidgets {

// The child of `parent` of type T named `name`, or null with the current test
// failed at the caller's line ("no QPushButton named scheduleSave").
template <typename T = QWidget>
T* named(const QObject* parent, const QString& name, const std::source_location& at = std::source_location::current()) {
    T* found = parent ? parent->findChild<T*>(name) : nullptr;
    if (!found) {
        const QString what = QStringLiteral("no %1 named \"%2\"%3")
                                 .arg(QString::fromLatin1(T::staticMetaObject.className()), name,
                                      parent ? QString() : QStringLiteral(" (no parent to look in)"));
        QTest::qFail(qPrintable(what), at.file_name(), int(at.line()));
    }
    return found;
}
template <typename T = QWidget>
T* named(const QObject& parent, const QString& name, const std::source_location& at = std::source_location::current()) {
    return named<T>(&parent, name, at);
}
template <typename T = QWidget, typename Parent>
T* named(const std::unique_ptr<Parent>& parent, const QString& name,
         const std::source_location& at = std::source_location::current()) {
    return named<T>(parent.get(), name, at);
}

// Clicks the child of `parent` of type T named `name` with the left button;
// false, with the current test failed, when there is none.
template <typename T = QWidget>
bool click(const QObject* parent, const QString& name,
           const std::source_location& at = std::source_location::current()) {
    T* widget = named<T>(parent, name, at);
    if (!widget)
        return false;
    QTest::mouseClick(widget, Qt::LeftButton);
    return true;
}
template <typename T = QWidget>
bool click(const QObject& parent, const QString& name,
           const std::source_location& at = std::source_location::current()) {
    return click<T>(&parent, name, at);
}
template <typename T = QWidget, typename Parent>
bool click(const std::unique_ptr<Parent>& parent, const QString& name,
           const std::source_location& at = std::source_location::current()) {
    return click<T>(parent.get(), name, at);
}

}  // namespace checkedwidgets

#define CLICK_AS(Type, parent, name)                      \
    do {                                                  \
        if (!::checkedwidgets::click<Type>(parent, name)) \
            return;                                       \
    } while (false)

#define CLICK(parent, name) CLICK_AS(QWidget, parent, name)
