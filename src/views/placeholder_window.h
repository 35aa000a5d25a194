#pragma once

#include <QLabel>
#include <QMainWindow>

// The main window until the application shell arrives: a title and a status line.
class PlaceholderWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PlaceholderWindow(QWidget* parent = nullptr);
    void setStatusText(const QString& text);

private:
    QLabel* _status = nullptr;
};
