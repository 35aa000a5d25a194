#pragma once

#include "views/director/director_palette.h"
#include "widgets/chip.h"

// A chip in one of the Director's accents that follows theme changes.
class AccentChip : public Chip {
    Q_OBJECT
public:
    AccentChip(const QString& text, Accent accent, const QString& iconName = {}, QWidget* parent = nullptr);
    void setChipAccent(Accent accent);
    Accent chipAccent() const { return _accent; }
    // Sets the text only when it differs, so an unchanged chip is not laid out again.
    void setChipText(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    Accent _accent;
};
