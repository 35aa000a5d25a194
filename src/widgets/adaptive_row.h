#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QWidget>

// A row of widgets that stands them side by side while they fit its width
// and stacks them, each the full width, when they do not, so a narrow
// window never cuts one off. It decides again when its width changes and when
// one of its widgets asks for another size (a label's count grew).
class AdaptiveRow : public QWidget {
    Q_OBJECT
public:
    explicit AdaptiveRow(QWidget* parent = nullptr, int spacing = 10);

    // `stackedAlignment` places the widget when the row is stacked (none:
    // the full width); side by side every widget is centred vertically.
    void addWidget(QWidget* widget, int stretch = 1, Qt::Alignment stackedAlignment = {});
    void addStretch(int stretch = 1);
    bool isStacked() const { return _layout->direction() == QBoxLayout::TopToBottom; }
    QBoxLayout* boxLayout() const { return _layout; }

    // The width the widgets need side by side.
    int sideBySideWidth() const;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void _fit(int width);

    QBoxLayout* _layout;
    QHash<QWidget*, Qt::Alignment> _stackedAlignments;
};
