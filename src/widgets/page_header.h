#pragma once

#include <QWidget>

class QHBoxLayout;
class QToolButton;
class WrappingLabel;

// The title row of a pushed page: a back arrow (objectName "pageBack", accessible
// name "Back") that goes back in the nearest PageStack, the title
// ("pageTitle", wrapped in a narrow window) and optional trailing widgets at the right.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    explicit PageHeader(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    void addTrailingWidget(QWidget* widget);
    QToolButton* backButton() const { return _back; }

signals:
    // After the back arrow was clicked (whether or not the page went).
    void backClicked();

private:
    QHBoxLayout* _layout = nullptr;
    QToolButton* _back = nullptr;
    WrappingLabel* _title = nullptr;
};
