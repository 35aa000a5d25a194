#pragma once

#include <QLabel>
#include <QMainWindow>

class AppServices;

// The main window until the application shell arrives: the link's status and
// the Player's figures, updated in place whenever a service announces a change.
class PlaceholderWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PlaceholderWindow(QWidget* parent = nullptr);
    // Starts showing the services' state; they must outlive the window.
    void attach(AppServices* services);
    void setStatusText(const QString& text);

private:
    void refresh();

    AppServices* _services = nullptr;
    QLabel* _status = nullptr;
    QLabel* _identity = nullptr;
    QLabel* _figures = nullptr;
};
