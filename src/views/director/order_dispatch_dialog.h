#pragma once

#include "models/order_item.h"
#include "models/partner_contact.h"
#include "widgets/overlay_panel.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>

class AccentLabel;
class AppServices;
class CustomDirectiveForm;
class ElidingButton;
class LibraryBrowser;
class QPushButton;
class QScrollArea;
class QStackedWidget;

// The Director's place for sending one directive to the partner that was
// active when it opened (named in its header, whichever is active when a
// directive goes): the library of every pack's directives and the custom
// directive form. Centred above 700 px of window width, a sheet from the foot
// of the window otherwise. It follows the order engine's and the partner
// list's changes while open.
// objectNames: "orderDispatchDialog", "dispatchRecipient", "dispatchClose",
// "dispatchTabLibrary", "dispatchTabCustom".
class OrderDispatchDialog : public OverlayPanel {
    Q_OBJECT
public:
    OrderDispatchDialog(AppServices* services, const std::optional<OrderItem>& initialOrder = std::nullopt,
                        QWidget* parent = nullptr);
    // Opens over the context's window; finished() tells when it closed.
    static OrderDispatchDialog* show(QWidget* context, AppServices* services,
                                     const std::optional<OrderItem>& initialOrder = std::nullopt);

    // 0: the library, 1: the custom directive form.
    int currentTab() const;
    void setCurrentTab(int tab);
    bool isSheet() const { return _sheet; }

    LibraryBrowser* library() const { return _library; }
    CustomDirectiveForm* form() const { return _form; }
    QString recipientLine() const;

    // The partner it dispatches to.
    const PartnerContact& player() const { return _player; }

    // Hands the directive to the link for the dialog's partner, closes, and
    // says what happened once the relay answered; one blocked or removed
    // meanwhile gets nothing, and the notice says so.
    void dispatchOrder(const OrderItem& order);
    // Dispatches to the partner (else the active one) and, when the relay
    // answered, shows over `where` (if it is still there) whether the partner
    // was reached. This device itself is named "yourself", or by its display name.
    static QCoro::Task<void> dispatchAndReport(QPointer<QWidget> where, AppServices* services, OrderItem order,
                                               bool selfAsYourself = true,
                                               std::optional<PartnerContact> player = std::nullopt);

    // Whether a window of that width gets the sheet.
    static bool usesSheet(int windowWidth) { return windowWidth <= 700; }
    QRect placement(const QRect& windowRect) const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void _updateRecipient();
    void _restyle();

    AppServices* _services;
    PartnerContact _player;
    AccentLabel* _recipient;
    ElidingButton* _libraryTab;
    ElidingButton* _customTab;
    QStackedWidget* _pages;
    LibraryBrowser* _library;
    QScrollArea* _formScroller;
    CustomDirectiveForm* _form;
    bool _sheet = false;
    bool _dragging = false;
    bool _restyling = false;
    int _dragStartY = 0;
};
