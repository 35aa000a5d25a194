#pragma once

#include "views/director/library_result.h"

#include <QList>
#include <QWidget>

#include <optional>

class Chip;
class LibraryCardDelegate;
class LibraryModel;
class OrderEngine;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;

// The dispatch dialog's "Browse Library Tasks" tab: every directive of every
// order pack, filtered by search text, pack and tier.
// objectNames: "librarySearch", "libraryClearSearch" (the field's clear action),
// "libraryPackFilter", "libraryTierAll", "libraryTier1".."libraryTier5", "libraryList", "libraryEmpty".
class LibraryBrowser : public QWidget {
    Q_OBJECT
public:
    explicit LibraryBrowser(OrderEngine* engine, QWidget* parent = nullptr);

    QString searchText() const { return _search; }
    std::optional<qint64> tierFilter() const { return _tier; }
    std::optional<QString> packFilter() const { return _packId; }
    const QList<LibraryResult>& results() const;

    QLineEdit* searchField() const { return _searchField; }
    QAction* clearAction() const { return _clearAction; }
    QComboBox* packSelector() const { return _packs; }
    Chip* tierChip(int tier) const;  // 0: "All Tiers"
    QListView* list() const { return _list; }
    LibraryCardDelegate* delegate() const { return _delegate; }

    // Reads the packs again (the engine announced a change) and redraws.
    void reloadPacks();

    // The card's two actions as a menu at the card of `row` (what Enter on a
    // card offers). Null for a row out of range.
    QMenu* showActionsMenu(int row);

protected:
    // The list's keys: the arrows move between cards; Tab moves from the
    // current card to its "Customize" and "Dispatch Now" and then on out of
    // the list, and Enter or Space presses the one focused; Enter on the card
    // itself, the menu key or Shift+F10 offer both of its actions.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void customizeRequested(const OrderItem& order);
    void dispatchRequested(const OrderItem& order);

private:
    void _setSearch(const QString& text);
    void _tapTier(int tier);
    void _choosePack(int index);
    void _redraw();
    void _speakFocusedButton();

    OrderEngine* _engine;
    QString _search;
    std::optional<qint64> _tier;
    std::optional<QString> _packId;
    QList<QPair<QString, QString>> _packEntries;

    QLineEdit* _searchField;
    QAction* _clearAction;
    QComboBox* _packs;
    QList<Chip*> _tierChips;
    QStackedWidget* _pages;
    QListView* _list;
    QWidget* _empty;
    LibraryModel* _model;
    LibraryCardDelegate* _delegate;
};
