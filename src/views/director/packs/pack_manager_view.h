#pragma once

#include "models/order_pack.h"

#include <QSet>
#include <QWidget>

#include <optional>

class AppServices;
class IconLabel;
class PackCard;
class QLabel;
class QScrollArea;
class QToolButton;
template <typename CardT, typename Record>
class RecordCardColumn;

// The Director's "Packs" tab: every order pack the engine holds, enabled or
// not, as collapsible cards. Only the packs in and near the view have a card
// (RecordCardColumn), so a library of hundreds costs what a screenful does; a
// card that scrolls away serves the next pack that scrolls in, and the view
// remembers which packs are open, so a pack opened stays open when it scrolls
// out and back. Each engine announcement that changes the packs updates the
// cards in place, and every action re-reads its pack and directive by id
// before it acts.
// objectNames: "packManager", "packsTitle", "packsDispatchHub", "packsImport",
// "packsCreate", "packsScroll", "packsEmpty"; the delete question
// "packDeleteQuestion" with "packDeleteCancel" and "packDeleteConfirm".
class PackManagerView : public QWidget {
    Q_OBJECT
public:
    explicit PackManagerView(AppServices* services, QWidget* parent = nullptr);
    ~PackManagerView() override;

    void refresh();
    int refreshCount() const { return _refreshCount; }
    // True once every pack in the view has its card.
    bool isComplete() const;
    // The cards that exist (the packs in and near the view), in the library's order.
    QList<PackCard*> cards() const;
    // The pack's card, or null while it has none.
    PackCard* card(const QString& packId) const;
    // Every pack of the library, in order, with or without a card.
    QStringList packIds() const;
    // Scrolls the pack's card into view; the card exists when this returns.
    void scrollToPack(const QString& packId);
    // The packs shown opened, with a card or not.
    bool isExpanded(const QString& packId) const { return _expanded.contains(packId); }

    // The title bar's buttons.
    void openDispatchHub();
    void _importFromFile();
    void createPack();

    // A card's actions.
    void togglePackEnabled(const QString& packId);
    void _sendPackViaChat(const QString& packId);
    void _exportPack(const QString& packId);
    void editPack(const QString& packId);
    // Asks first; "Delete" removes the pack from the library.
    void deletePack(const QString& packId);

    // A directive row's actions.
    void toggleRandomDraw(const QString& packId, const QString& orderId);
    void customizeAndDispatch(const QString& packId, const QString& orderId);
    // Hands the directive, unchanged, to the link for the active partner and
    // says what happened.
    void _dispatchOrder(const QString& packId, const QString& orderId);

protected:
private:
    PackCard* _makeCard(const OrderPack& pack);
    void _bindCard(PackCard* card, const OrderPack& pack);
    // Packs that left the library are no longer remembered as open.
    void _forgetGoneExpanded(const QList<OrderPack>& packs);
    std::optional<OrderPack> _findPack(const QString& packId) const;
    std::optional<OrderItem> _findOrder(const QString& packId, const QString& orderId) const;

    AppServices* _services;
    QToolButton* _dispatchHub = nullptr;
    QToolButton* _import = nullptr;
    QToolButton* _create = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _empty = nullptr;
    IconLabel* _emptyIcon = nullptr;
    RecordCardColumn<PackCard, OrderPack>* _column = nullptr;
    QSet<QString> _expanded;
    bool _binding = false;
    int _refreshCount = 0;
    // The packs' revision the rows were last made for.
    std::optional<quint64> _shown;
};
