#pragma once

#include "models/order_pack.h"
#include "widgets/card_list.h"

#include <QWidget>

#include <optional>
#include <utility>

class AppServices;
class IconLabel;
class PackCard;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The Director's "Packs" tab: every order pack the engine holds, enabled or
// not, as collapsible cards. It keeps no state of its own: each engine
// announcement refreshes the cards in place (reused by pack id), and every
// action re-reads its pack and directive by id before it acts.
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
    // Cards are made a batch per event-loop turn, so a long library shows its
    // first screen at once; true once every pack has its card.
    bool isComplete() const { return _cards.count() >= _packTotal; }
    static constexpr int kCardsPerTurn = 8;
    QList<PackCard*> cards() const { return _cards.cards(); }
    PackCard* card(const QString& packId) const { return _cards.card(packId); }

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
    std::optional<OrderPack> _findPack(const QString& packId) const;
    std::optional<OrderItem> _findOrder(const QString& packId, const QString& orderId) const;

    AppServices* _services;
    QToolButton* _dispatchHub = nullptr;
    QToolButton* _import = nullptr;
    QToolButton* _create = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _empty = nullptr;
    IconLabel* _emptyIcon = nullptr;
    QVBoxLayout* _list = nullptr;
    CardList<PackCard, OrderPack> _cards;
    int _refreshCount = 0;
    qsizetype _cardLimit = kCardsPerTurn;
    qsizetype _packTotal = 0;
    bool _growQueued = false;
    // The packs' revision and the card limit the cards were last made for.
    std::optional<std::pair<quint64, qsizetype>> _shown;
};
