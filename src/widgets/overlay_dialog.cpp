/*
 * Builds a modal-style panel from a column of title row, subtitle, text, content slot and button
 * row, where parts without text or widgets stay hidden. The static open() hands a new dialog to
 * the window's host, which asks placement() for its rectangle and initialFocusWidget() for its
 * focus; callers may go on filling it afterwards. The button row has its own layout whose height
 * depends on its width, and placement() has to respect that. A click or Enter ends in a button's
 * clicked signal, and buttons made by addButton() pass their result to done().
 */
#include "widgets/overlay_dialog.h"

#include "widgets/icons.h"
#include "widgets/overlay_dialog_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 26;

// The buttons side by side at the right when they fit, otherwise one under the
// other, each at the right edge, in the order they were added.
class DialogButtonLayout final : public QLayout {
public:
    explicit DialogButtonLayout(QWidget* parent) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(8);
    }
    ~DialogButtonLayout() override {
        // takeAt() returns null once the list is empty, which ends the loop. The layout owns its
        // items, but deleting one leaves its button alive as a child of the button row.
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { _items << item; }
    int count() const override { return int(_items.size()); }
    // value() gives null for an index out of range, which Qt relies on when it walks a layout's
    // items.
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        // A dry run of the same code that places the buttons, so the reported height cannot differ
        // from the real one. The zero height of the rectangle does no harm because _arrange()
        // reads only its width and position.
        return _arrange(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
    }
    // The preferred size is the single row: widths added with the gaps between them, height of the
    // tallest button.
    QSize sizeHint() const override {
        const QList<QLayoutItem*> items = _visible();
        int width = 0;
        int height = 0;
        for (QLayoutItem* item : items) {
            width += item->sizeHint().width();
            height = qMax(height, item->sizeHint().height());
        }
        width += spacing() * qMax(0, int(items.size()) - 1);
        const QMargins m = contentsMargins();
        return {width + m.left() + m.right(), height + m.top() + m.bottom()};
    }
    // The narrowest form is the stack, so the width is that of the widest button alone and the
    // heights add up. This lets the dialog shrink below the width of a full row.
    QSize minimumSize() const override {
        int width = 0;
        int height = 0;
        const QList<QLayoutItem*> items = _visible();
        for (QLayoutItem* item : items) {
            width = qMax(width, item->minimumSize().width());
            height += item->sizeHint().height();
        }
        height += spacing() * qMax(0, int(items.size()) - 1);
        const QMargins m = contentsMargins();
        return {width + m.left() + m.right(), height + m.top() + m.bottom()};
    }
    void setGeometry(const QRect& rect) override {
        // The base call stores the rectangle that contentsRect() reads, so it must come first.
        QLayout::setGeometry(rect);
        _arrange(contentsRect(), true);
    }

private:
    // Items whose widget is hidden count as empty, so they take neither room nor a gap.
    QList<QLayoutItem*> _visible() const {
        QList<QLayoutItem*> items;
        for (QLayoutItem* item : _items)
            if (!item->isEmpty())
                items << item;
        return items;
    }

    // Returns the height the buttons need in the area's width and moves them only when apply is
    // true.
    int _arrange(const QRect& area, bool apply) const {
        const QList<QLayoutItem*> items = _visible();
        if (items.isEmpty())
            return 0;
        int rowWidth = spacing() * (int(items.size()) - 1);
        int rowHeight = 0;
        for (QLayoutItem* item : items) {
            rowWidth += item->sizeHint().width();
            rowHeight = qMax(rowHeight, item->sizeHint().height());
        }
        if (rowWidth <= area.width()) {
            if (apply) {
                // QRect::right() is left + width - 1, hence the + 1. Buttons 100 and 120 wide with
                // a gap of 8 make a row of 228; in an area from 0 to 392 wide the first starts at
                // 164.
                int x = area.right() + 1 - rowWidth;
                for (QLayoutItem* item : items) {
                    const int w = item->sizeHint().width();
                    item->setGeometry(QRect(x, area.top(), w, rowHeight));
                    x += w + spacing();
                }
            }
            return rowHeight;
        }
        int y = area.top();
        for (QLayoutItem* item : items) {
            // A button wider than the area is cut to it, so it does not stick out at the left.
            const int w = qMin(item->sizeHint().width(), area.width());
            const int h = item->sizeHint().height();
            if (apply)
                item->setGeometry(QRect(area.right() + 1 - w, y, w, h));
            y += h + spacing();
        }
        // The loop leaves y one gap past the last button. Two buttons 36 high end at y = 88 from a
        // top of 0, so the height is 80.
        return y - spacing() - area.top();
    }

    QList<QLayoutItem*> _items;
};

QLabel* makeLabel(const QString& objectName, const QString& role, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Texts are shown literally, so markup characters in them are never interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!role.isEmpty())
        label->setProperty("role", role);
    label->hide();
    return label;
}

}  // namespace

OverlayDialog::OverlayDialog(const QString& title, QWidget* parent) : OverlayPanel(parent) {
    setObjectName(QStringLiteral("overlayDialog"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(24, 24, 24, 20);
    _layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    _icon = new QLabel(this);
    _icon->setObjectName(QStringLiteral("overlayDialogIcon"));
    _icon->setFixedSize(kIconSize, kIconSize);
    _icon->hide();
    header->addWidget(_icon, 0, Qt::AlignTop);
    _title = makeLabel(QStringLiteral("overlayDialogTitle"), QStringLiteral("title"), this);
    header->addWidget(_title, 1);
    _layout->addLayout(header);

    _subtitle = makeLabel(QStringLiteral("overlayDialogSubtitle"), QStringLiteral("secondary"), this);
    _layout->addWidget(_subtitle);
    _text = makeLabel(QStringLiteral("overlayDialogText"), QString(), this);
    _layout->addWidget(_text);

    _contentSlot = new QVBoxLayout;
    _contentSlot->setContentsMargins(0, 0, 0, 0);
    _layout->addLayout(_contentSlot);

    _buttonRow = new QWidget(this);
    _buttonRow->setObjectName(QStringLiteral("overlayDialogButtons"));
    // The constructor installs the layout on the row, which then owns it; _makeButton() reaches it
    // through layout().
    new DialogButtonLayout(_buttonRow);
    _buttonRow->hide();
    _layout->addSpacing(4);
    _layout->addWidget(_buttonRow);

    setTitle(title);
}

// The text is set before opening so that the first placement already counts it. With a null
// context there is no host: the dialog comes back unopened and without a parent, and the caller
// has to deal with it.
OverlayDialog* OverlayDialog::open(QWidget* context, const QString& title, const QString& text) {
    auto* dialog = new OverlayDialog(title);
    if (!text.isEmpty())
        dialog->setText(text);
    if (OverlayDialogHost* host = OverlayDialogHost::of(context))
        host->open(dialog);
    return dialog;
}

void OverlayDialog::setTitle(const QString& title) {
    _title->setText(title);
    _title->setVisible(!title.isEmpty());
    setAccessibleName(title);
}

QString OverlayDialog::title() const { return _title->text(); }

void OverlayDialog::setTitleIcon(const QString& iconName, const QColor& colour) {
    _iconName = iconName;
    _iconColour = colour;
    _updateIcon();
}

void OverlayDialog::_updateIcon() {
    if (_iconName.isEmpty()) {
        _icon->hide();
        return;
    }
    _icon->setPixmap(Icons::pixmap(_iconName, _iconColour, kIconSize, devicePixelRatioF()));
    _icon->show();
}

void OverlayDialog::setSubtitle(const QString& text) {
    _subtitle->setText(text);
    _subtitle->setVisible(!text.isEmpty());
}

void OverlayDialog::setText(const QString& text) {
    _text->setText(text);
    _text->setVisible(!text.isEmpty());
}

QString OverlayDialog::text() const { return _text->text(); }

void OverlayDialog::setContent(QWidget* content) {
    // Passing the current content again must stop here, or it would be scheduled for deletion and
    // then put back.
    if (_content == content)
        return;
    if (_content)
        _content->deleteLater();
    _content = content;
    if (content) {
        _contentSlot->addWidget(content);
        content->show();
    }
}

QPushButton* OverlayDialog::_makeButton(const QString& text, const QString& variant) {
    // Button texts are shown as given: an "&" is a character, not a mnemonic
    // marker ("Accept & Pair").
    auto* button = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), _buttonRow);
    // The accessible name takes the text as given, without the doubled "&".
    button->setAccessibleName(text);
    if (!variant.isEmpty())
        button->setProperty("variant", variant);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    _buttonRow->layout()->addWidget(button);
    // Shown now rather than on the next turn, so a dialog that is already open is placed
    // with its buttons at once.
    button->show();
    _buttonRow->show();
    return button;
}

QPushButton* OverlayDialog::addButton(const QString& text, const QVariant& result, const QString& variant) {
    QPushButton* button = _makeButton(text, variant);
    // The result is copied into the connection, so the caller's value need not outlive this call.
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

QPushButton* OverlayDialog::addActionButton(const QString& text, const QString& variant) {
    return _makeButton(text, variant);
}

QList<QPushButton*> OverlayDialog::buttons() const {
    return _buttonRow->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void OverlayDialog::setDefaultButton(QPushButton* button) {
    if (_defaultButton)
        _defaultButton->setDefault(false);
    // Held by a QPointer, so a default button that is deleted later simply reads as null.
    _defaultButton = button;
    if (button)
        button->setDefault(true);
}

void OverlayDialog::setMaximumDialogWidth(int width) {
    _maximumWidth = qMax(1, width);
    updatePlacement();
}

QRect OverlayDialog::placement(const QRect& windowRect) const {
    // The window less 16 on each side, capped by the maximum: a 400 wide window gives 368, a 1000
    // wide one 440. The outer qMax keeps at least 1 in a tiny window.
    const int width = qMax(1, qMin(_maximumWidth, windowRect.width() - 2 * windowMargin));
    // The width must be settled first, because wrapped labels and stacked buttons need more height
    // when it is narrower.
    int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    height = qMax(1, qMin(height, windowRect.height() - 2 * windowMargin));
    QRect rect(0, 0, width, height);
    rect.moveCenter(windowRect.center());
    return rect;
}

// The host asks when the panel opens and again on the next turn, so content added right after
// open() can still win the focus. Only widgets in the tab chain qualify.
QWidget* OverlayDialog::initialFocusWidget() {
    const QList<QWidget*> chain = tabChain();
    if (_content)
        for (QWidget* widget : chain)
            if (_content->isAncestorOf(widget) || widget == _content)
                return widget;
    if (_defaultButton && chain.contains(_defaultButton.data()))
        return _defaultButton;
    return OverlayPanel::initialFocusWidget();
}

void OverlayDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, so that one is ignored. With Shift, Ctrl or
    // another modifier the key goes to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && plain) {
        // A focused button of the row comes before the default one, so Enter on Cancel does not
        // confirm.
        auto* focused = qobject_cast<QPushButton*>(window()->focusWidget());
        if (focused && _buttonRow->isAncestorOf(focused) && focused->isEnabled()) {
            focused->click();
            event->accept();
            return;
        }
        if (_defaultButton && _defaultButton->isEnabled() && _defaultButton->isVisible()) {
            _defaultButton->click();
            event->accept();
            return;
        }
    }
    OverlayPanel::keyPressEvent(event);
}

// An icon may be set before the dialog has a window, so it is drawn again on Show as well as on a
// change of screen.
bool OverlayDialog::event(QEvent* event) {
    // The icon is a pixmap for one pixel ratio; another screen may need another one.
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show)
        _updateIcon();
    return OverlayPanel::event(event);
}
