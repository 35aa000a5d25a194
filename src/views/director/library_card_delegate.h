#pragma once

#include "views/director/director_palette.h"
#include "views/director/library_result.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QStyledItemDelegate>

#include <optional>

class QListView;

// Paints one library card per row (category, pack, tier, title, description,
// the chips and the two buttons) and turns clicks on the buttons into
// signals, so a library of thousands of directives costs what is on screen.
class LibraryCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Button { customize, dispatch };

    struct ChipBox {
        QRect rect;
        QString text;
        QString icon;
        Accent accent = Accent::grey;
    };
    // Where everything of one card goes, relative to the item's top left.
    struct Geometry {
        QRect card;
        QRect category;
        QString categoryText;
        QRect from;
        QRect tier;
        QRect title;
        QRect description;
        QList<ChipBox> chips;
        QRect customize;
        QRect dispatch;
        int height = 0;
    };

    LibraryCardDelegate(QListView* view, QObject* parent = nullptr);

    // The card laid out for an item `width` wide (`last`: the list's last card,
    // which keeps 24 px free below it).
    static Geometry geometry(const LibraryResult& result, int width, const QFont& font, bool last);
    // The chips of a directive in their order: timing, reward, penalty,
    // equipment, verification, manual only.
    static QList<ChipBox> chipsFor(const OrderItem& order);
    // A button of a row, in the view's viewport coordinates.
    QRect buttonRect(int row, Button button) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Forgets the measured heights (the results changed).
    void clearCache();

    // Which button of the current card has the keyboard focus; none: the card itself.
    void setFocusedButton(std::optional<Button> button);
    std::optional<Button> focusedButton() const { return _focusedButton; }
    // The name a button shows and is spoken by.
    static QString buttonName(Button button);

signals:
    void customizeClicked(int row);
    void dispatchClicked(int row);
    void focusedButtonChanged();

private:
    const LibraryResult* _result(const QModelIndex& index) const;
    int _width() const;

    QListView* _view;
    std::optional<Button> _focusedButton;
    mutable QHash<int, int> _heights;
    mutable int _heightsWidth = -1;
};
