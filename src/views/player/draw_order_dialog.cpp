/*
 * Lets the user narrow a random draw by category and tier, then draws from the engine and reports
 * the outcome. The chosen filter lives in _category, _minTier and _maxTier; chips and slider
 * change it only through chooseCategory() and setTierRange(), and both end in _redraw(), which
 * sets every control from those members. draw() copies the filter, closes the dialog and leaves
 * the rest to a callback that no longer needs the dialog.
 */
#include "views/player/draw_order_dialog.h"

#include "domain/order_engine.h"
#include "views/player/player_colours.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/range_slider.h"
#include "widgets/spaced_icon.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

// The engine must not be null: its packs are read here, before the body runs, and the chips are
// made from that one reading.
DrawOrderDialog::DrawOrderDialog(OrderEngine* engine, QWidget* parent)
    : QWidget(parent), _engine(engine), _categories(categoriesOf(engine)) {
    setObjectName(QStringLiteral("drawOrderDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* categoryLabel = new QLabel(QStringLiteral("Category Filter (Optional)"), this);
    categoryLabel->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(categoryLabel);
    auto* chipArea = new QWidget(this);
    chipArea->setObjectName(QStringLiteral("drawCategoryChips"));
    auto* flow = new FlowLayout(chipArea, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    QStringList labels{QStringLiteral("All Categories")};
    labels += _categories;
    for (int i = 0; i < labels.size(); ++i) {
        auto* chip = new Chip(labels[i], chipArea);
        chip->setObjectName(QStringLiteral("drawCategoryChip"));
        chip->setCheckable(true);
        chip->setAccessibleName(labels[i]);
        // The position decides, not the label, so a pack category that happens to be called "All
        // Categories" still filters by its own name.
        const QString value = i == 0 ? QString() : labels[i];
        // _redraw() reads this property to tell which chip stands for the current choice.
        chip->setProperty("category", value);
        // The handler looks at the chip's state after the click and then leaves it to _redraw() to
        // set all chips. That is what makes them exclusive, as no button group does it.
        connect(chip, &Chip::clicked, this, [this, chip, value] {
            if (value.isEmpty()) {
                // Deselecting "All Categories" keeps it chosen.
                chooseCategory(std::nullopt);
            } else if (!chip->isChecked()) {
                // Turning off the chosen category goes back to no filter, which checks "All
                // Categories".
                chooseCategory(std::nullopt);
            } else {
                chooseCategory(value);
            }
        });
        flow->addWidget(chip);
        _chips << chip;
    }
    layout->addWidget(chipArea);

    auto* tierRow = new QHBoxLayout;
    // Wrapped, so the heading and its badge fit a narrow dialog side by side.
    auto* tierLabel = new WrappingLabel(QStringLiteral("Difficulty Tier Range"), this);
    tierLabel->setWordWrap(true);
    tierLabel->setProperty("role", QStringLiteral("heading"));
    tierRow->addWidget(tierLabel, 1);
    _badge = new QLabel(this);
    _badge->setObjectName(QStringLiteral("drawTierBadge"));
    const AppThemeConfig& theme = ThemeColors::current();
    _badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 4px 10px; "
                                         "font-weight: bold; font-size: 13px;")
                              .arg(PlayerColours::css(theme.primary), PlayerColours::css(theme.onPrimary())));
    tierRow->addWidget(_badge, 0, Qt::AlignVCenter);
    layout->addLayout(tierRow);

    _slider = new RangeSlider(this);
    _slider->setObjectName(QStringLiteral("drawTierSlider"));
    _slider->setAccessibleName(QStringLiteral("Difficulty Tier Range"));
    _slider->setRange(1, 5);
    _slider->setValues(1, 5);
    _slider->setMarkText([](int tier) { return QString::number(tier); });
    // _redraw() may move the slider itself. The flag keeps a signal sent by that from starting
    // another setTierRange() and _redraw() inside the first.
    connect(_slider, &RangeSlider::valuesChanged, this, [this](int lower, int upper) {
        if (!_redrawing)
            setTierRange(lower, upper);
    });
    layout->addWidget(_slider);

    auto* ends = new QHBoxLayout;
    _minLabel = new QLabel(this);
    _minLabel->setObjectName(QStringLiteral("drawMinLabel"));
    _minLabel->setProperty("role", QStringLiteral("secondary"));
    _maxLabel = new QLabel(this);
    _maxLabel->setObjectName(QStringLiteral("drawMaxLabel"));
    _maxLabel->setProperty("role", QStringLiteral("secondary"));
    ends->addWidget(_minLabel);
    ends->addStretch(1);
    ends->addWidget(_maxLabel);
    layout->addLayout(ends);
    layout->addSpacing(4);

    _drawButton = new QPushButton(QStringLiteral("Draw Random Order"), this);
    _drawButton->setObjectName(QStringLiteral("drawRandomButton"));
    _drawButton->setAccessibleName(QStringLiteral("Draw Random Order"));
    Icons::setSpacedIcon(_drawButton, QStringLiteral("bolt"), ThemeRole::onPrimary);
    _drawButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_drawButton, &QPushButton::clicked, this, &DrawOrderDialog::draw);
    layout->addWidget(_drawButton);
    // Fills the badge and the end labels and checks the first chip. It has to come last, since
    // _redraw() uses the widgets made above without checking them.
    _redraw();
}

// The set answers whether a category was seen and the list keeps the order, which a QSet does not.
// Enabled packs holding B, A, B and C give B, A, C; a disabled pack adds nothing.
QStringList DrawOrderDialog::categoriesOf(const OrderEngine* engine) {
    QStringList categories;
    QSet<QString> seen;
    for (const OrderPack& pack : engine->packs()) {
        if (!pack.isEnabled)
            continue;
        for (const OrderItem& item : pack.orders) {
            if (seen.contains(item.category))
                continue;
            seen.insert(item.category);
            categories << item.category;
        }
    }
    return categories;
}

QString DrawOrderDialog::tierBadgeText(int minTier, int maxTier) {
    if (minTier == maxTier)
        return QStringLiteral("Tier %1").arg(minTier);
    return QStringLiteral("Tier %1 \u2013 Tier %2").arg(minTier).arg(maxTier);
}

// An empty name counts as no filter, so _category is either unset or holds text. A name without a
// chip is still kept as the filter, but then no chip is checked.
void DrawOrderDialog::chooseCategory(const std::optional<QString>& category) {
    _category = category && !category->isEmpty() ? category : std::nullopt;
    _redraw();
}

// Accepts the ends in either order and holds them to 1 to 5, so _minTier never exceeds _maxTier:
// (7, 2) becomes 2 to 5 and (0, 0) becomes 1 to 1.
void DrawOrderDialog::setTierRange(int minTier, int maxTier) {
    _minTier = qBound(1, qMin(minTier, maxTier), 5);
    _maxTier = qBound(1, qMax(minTier, maxTier), 5);
    _redraw();
}

void DrawOrderDialog::_redraw() {
    _redrawing = true;
    for (Chip* chip : std::as_const(_chips)) {
        const QString value = chip->property("category").toString();
        // The chip with the empty value is checked when no category is set, any other when its
        // value equals the choice.
        chip->setChecked(value.isEmpty() ? !_category.has_value() : (_category && *_category == value));
    }
    _badge->setText(tierBadgeText(_minTier, _maxTier));
    // When the change came from the slider it already holds these values, so they are not written
    // back to it.
    if (_slider->lower() != _minTier || _slider->upper() != _maxTier)
        _slider->setValues(_minTier, _maxTier);
    _slider->setToolTip(QStringLiteral("Tier %1 \u2013 Tier %2").arg(_minTier).arg(_maxTier));
    _minLabel->setText(QStringLiteral("Min: Tier %1").arg(_minTier));
    _maxLabel->setText(QStringLiteral("Max: Tier %1").arg(_maxTier));
    _redrawing = false;
}

// Takes everything the callback needs into locals first, because the callback may run after the
// dialog is gone. For that reason it captures no `this`, and the engine is passed as the context
// instead of the dialog.
void DrawOrderDialog::draw() {
    OrderEngine* engine = _engine;
    const std::optional<QString> category = _category;
    const int minTier = _minTier;
    const int maxTier = _maxTier;
    // A copy, since the member goes away with the dialog. Whatever the function itself captures
    // must outlive the dialog too.
    const std::function<void(const QString&)> notice = onNotice;
    // Closing deletes this content later; nothing below reads its members.
    if (onClose)
        onClose();
    // A draw asked for while the library is still being read draws from it
    // once it is in, not from the part that is there.
    engine->afterPacksLoaded(engine, [engine, category, minTier, maxTier, notice] {
        // The draw only returns a candidate; assignOrder() is the separate step that hands it to
        // the engine as an order.
        const std::optional<OrderItem> drawn = engine->drawRandomOrder(category, minTier, maxTier);
        QString text;
        if (drawn) {
            engine->assignOrder(*drawn);
            text = QStringLiteral("Assigned: %1 (Tier %2)").arg(drawn->title).arg(drawn->tier);
        } else {
            // Asked with the same filter as the draw, so the reason fits the failure; the fixed
            // text stands in when the engine names none.
            text = engine->getDrawRandomOrderFailureReason(category, minTier, maxTier).value_or(kNoReasonText);
        }
        if (notice)
            notice(text);
    });
}
