#pragma once

#include "models/order_item.h"
#include "models/order_pack.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class DraggableDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QAction;

// "Import Existing Directives": every directive of the order-pack library
// (read once when it opens), searchable and filterable by pack, ticked into a
// choice that keeps the order of ticking whatever the search shows.
// objectNames: "pickerSearch", "pickerPackCombo", "pickerHeading", "pickerToggleAll",
// "pickerList", "pickerEmpty", "pickerCancel", "pickerAdd".
class QuestDirectivePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 620;
    static constexpr int kListMaxHeight = 340;

    explicit QuestDirectivePicker(QList<OrderPack> packs, QWidget* parent = nullptr);
    // Opens the picker over the context's window; `onAdd` receives the chosen
    // directives in the order they were chosen.
    static DraggableDialog* open(QWidget* context, QList<OrderPack> packs,
                                 std::function<void(const QList<OrderItem>&)> onAdd);

    // The listed directives, in library order.
    QList<OrderItem> listed() const;
    // The chosen directives in the order they were chosen.
    QList<OrderItem> chosen() const;
    int chosenCount() const { return static_cast<int>(_chosen.size()); }

    void setSearchText(const QString& text);
    // -1: all packs; otherwise an index into the pack list.
    void setPackIndex(int index);
    // Ticks or unticks the listed row.
    void toggleRow(int row);
    // "Select All" / "Deselect All".
    void toggleAll();
    // "Add <n> to Quest": false while nothing is chosen.
    bool add();
    // Whether directives are chosen that were not added yet.
    bool hasUnsavedChanges() const { return !_chosen.isEmpty(); }

    std::function<void(const QList<OrderItem>&)> onAdd;
    std::function<void()> onClose;

private:
    struct Entry {
        QString key;
        int packIndex = 0;
        OrderItem item;
    };
    void _relist();
    void _refreshCounts();
    const Entry* _entry(const QString& key) const;

    QList<OrderPack> _packs;
    QList<Entry> _entries;
    QList<QString> _listedKeys;
    QList<QString> _chosen;
    QString _search;
    int _packIndex = -1;

    QLineEdit* _searchField;
    QAction* _clearAction;
    QComboBox* _packCombo;
    QLabel* _heading;
    QPushButton* _toggleAll;
    QListWidget* _list;
    QWidget* _empty;
    QPushButton* _add;
};
