#pragma once

#include "models/order_pack.h"
#include "views/director/packs/pack_studio_rules.h"
#include "widgets/overlay_dialog.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AppServices;
class Card;
class DraggableDialog;
class PageHeader;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class StudioDirectiveList;

// The full page on which the Director creates an order pack or edits one. All
// editing happens on a working copy; the engine's pack changes only on save.
// Going back with unsaved changes asks first (the page stack's back
// interception), and the page never closes by itself.
// objectNames: "packStudio", "studioSave", "studioTitle", "studioDescription",
// "studioAuthor", "studioDirectivesCaption", "studioAddDirective", "studioEmpty";
// the leave guard "studioLeaveGuard" with "studioLeaveCancel",
// "studioLeaveDiscard", "studioLeaveSave".
class PackStudioView : public QWidget {
    Q_OBJECT
public:
    // No pack: a new one.
    PackStudioView(AppServices* services, const std::optional<OrderPack>& pack, QWidget* parent = nullptr);
    ~PackStudioView() override;

    // Pushes a studio on the context's page stack; nullptr without one.
    static PackStudioView* push(QWidget* context, AppServices* services, const std::optional<OrderPack>& pack);

    bool isNewPack() const { return !_pack; }
    // The fields and the working list as they stand.
    PackStudioDraft draft() const;
    const QList<OrderItem>& orders() const { return _orders; }

    // Stores the pack (a pack removed from the library meanwhile is added
    // again); closes the page when asked and it is still shown. False, with a
    // notice, while the title is blank.
    bool _savePack(bool popAfterSave = true);
    bool _hasUnsavedChanges() const;
    // True when the page may close now; otherwise the leave guard opens and
    // its answer closes the page or keeps it.
    bool _onWillPop();
    // The directive editor for a new directive, or for the one at `position`.
    DraggableDialog* _showAddEditOrderDialog(std::optional<qsizetype> position = std::nullopt);

    // The working-list changes a row or a drag asks for.
    void setRandomDraw(qsizetype position, bool on);
    void removeDirective(qsizetype position);
    void moveDirective(qsizetype from, qsizetype dropPosition);

    StudioDirectiveList* directiveList() const { return _list; }
    OverlayDialog* leaveGuard() const { return _leaveGuard; }
    PageHeader* header() const { return _header; }

private:
    void _redrawOrders();
    // Pops this page when it is still the top of its stack.
    void _close();

    AppServices* _services;
    std::optional<OrderPack> _pack;
    QList<OrderItem> _orders;
    PageHeader* _header = nullptr;
    QToolButton* _save = nullptr;
    QScrollArea* _scroll = nullptr;
    QLineEdit* _title = nullptr;
    QPlainTextEdit* _description = nullptr;
    QLineEdit* _author = nullptr;
    QLabel* _caption = nullptr;
    QPushButton* _add = nullptr;
    Card* _empty = nullptr;
    StudioDirectiveList* _list = nullptr;
    QPointer<OverlayDialog> _leaveGuard;
};
