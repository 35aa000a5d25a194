#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStackedWidget>

#include <functional>

// Full pages (the pairing screen, the shop, a studio, a chat) pushed over a root
// page. The back action (the page header's arrow, Esc when no dialog is open,
// Alt+Left and the mouse's back button) pops the top page unless the page's
// interceptor keeps it.
class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);
    ~PageStack() override;

    // Replaces every page, the old root included.
    void setRootPage(QWidget* page);
    // Takes ownership and shows the page over the others.
    void push(QWidget* page);
    // Pops and deletes the top page unless its interceptor says no; false at the root
    // and when the page stays.
    bool back();
    // Pops and deletes the top page without asking its interceptor (an interceptor that
    // asked the user itself calls this once the answer is yes); nothing at the root.
    void pop();
    // 1 = only the root; 0 before a root page is set.
    int depth() const { return count(); }
    QWidget* topPage() const;
    QWidget* rootPage() const { return widget(0); }

    // The nearest PageStack among the widget's ancestors.
    static PageStack* of(QWidget* widget);
    // Returns true to let the page go.
    using BackInterceptor = std::function<bool()>;
    // An empty interceptor removes the page's interceptor.
    static void setBackInterceptor(QWidget* page, BackInterceptor interceptor);

signals:
    void topPageChanged(QWidget* page);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _removeTop();
    void _focusTop(QWidget* previousFocus);
    void _announceTop();
    bool _handlesBackFor(QWidget* receiver) const;

    QHash<QWidget*, QPointer<QWidget>> _focusBeforePush;
    QPointer<QWidget> _announcedTop;
};
