#pragma once

#include "models/order_item.h"

#include <QFont>
#include <QWidget>

class AccentButton;
class QToolButton;
class Switch;

// One directive of a pack card in the library. The tier badge, the title
// (dimmed outside the random pool), the timing and token line and the pool
// badge are painted; the random-draw switch, "Customize & Dispatch" and
// "Dispatch" are real controls. The row's background is stronger while the
// directive is in the random pool.
// objectNames: "packDirectiveRow", "directiveRandomDrawSwitch", "directiveCustomize",
// "directiveDispatch".
class PackDirectiveRow : public QWidget {
    Q_OBJECT
public:
    explicit PackDirectiveRow(const OrderItem& order, QWidget* parent = nullptr);

    // Repaints only what changed.
    void setOrder(const OrderItem& order);
    const OrderItem& order() const { return _order; }

    QString tierText() const { return QStringLiteral("T%1").arg(_order.tier); }
    QString detailText() const;
    QString badgeText() const;
    bool isTitleDimmed() const { return !_order.allowRandomDraw; }

    Switch* randomDrawSwitch() const { return _randomDraw; }
    QToolButton* customizeButton() const { return _customize; }
    AccentButton* dispatchButton() const { return _dispatch; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void randomDrawToggled(const QString& orderId);
    void customizeRequested(const QString& orderId);
    void dispatchRequested(const QString& orderId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _updateControls();
    int _textRight() const;
    int _textAreaHeight() const;

    // What painting measures, kept until the directive, the font or the room
    // changes: shaping the same texts again on every repaint was most of
    // what a repaint of an open library cost.
    struct Measured {
        int textRight = -1;
        QFont font;
        int tierWidth = 0;
        QString title;
        QString detail;
        int detailWidth = 0;
        int badgeWidth = 0;
    };
    const Measured& _measure();

    // Below this width the controls go under the texts.
    static constexpr int kStackedBelow = 480;

    OrderItem _order;
    Measured _measured;
    bool _stacked = false;
    Switch* _randomDraw;
    QToolButton* _customize;
    AccentButton* _dispatch;
};
