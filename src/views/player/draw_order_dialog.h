#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class Chip;
class OrderEngine;
class QLabel;
class QPushButton;
class RangeSlider;

// The content of the draw dialog: the Player narrows a random draw to one
// category and a range of tiers, then draws; the drawn directive becomes a
// self-drawn running order. The engine is read once, when the content is made.
// objectNames: "drawCategoryChips", "drawCategoryChip" (each chip; property "category",
// empty for "All Categories"), "drawTierBadge", "drawTierSlider", "drawMinLabel",
// "drawMaxLabel", "drawRandomButton".
class DrawOrderDialog : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Request / Draw Order");
    static constexpr int kWidth = 520;
    static inline const QString kNoReasonText = QStringLiteral("No directives available matching criteria.");

    explicit DrawOrderDialog(OrderEngine* engine, QWidget* parent = nullptr);

    // Every distinct category of the enabled packs' directives, in first-seen order.
    static QStringList categoriesOf(const OrderEngine* engine);
    // "Tier <min>", or "Tier <min> – Tier <max>".
    static QString tierBadgeText(int minTier, int maxTier);

    std::optional<QString> category() const { return _category; }
    int minimumTier() const { return _minTier; }
    int maximumTier() const { return _maxTier; }
    QStringList categories() const { return _categories; }
    void chooseCategory(const std::optional<QString>& category);
    void setTierRange(int minTier, int maxTier);

    // Draws (the button's action): closes the dialog through onClose, then
    // assigns what was drawn and tells the result through onNotice.
    void draw();

    std::function<void()> onClose;
    std::function<void(const QString&)> onNotice;

    QList<Chip*> chips() const { return _chips; }
    RangeSlider* slider() const { return _slider; }

private:
    void _redraw();

    OrderEngine* _engine;
    QStringList _categories;
    std::optional<QString> _category;
    int _minTier = 1;
    int _maxTier = 5;
    QList<Chip*> _chips;
    QLabel* _badge = nullptr;
    RangeSlider* _slider = nullptr;
    QLabel* _minLabel = nullptr;
    QLabel* _maxLabel = nullptr;
    QPushButton* _drawButton = nullptr;
    bool _redrawing = false;
};
