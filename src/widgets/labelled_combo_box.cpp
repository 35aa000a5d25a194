#include "widgets/labelled_combo_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace {

class LabelledComboBoxAccessible : public QAccessibleWidget {
public:
    explicit LabelledComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        QStringList names{showMenuAction(), pressAction()};
        if (box()->focusPolicy() != Qt::NoFocus)
            names.append(setFocusAction());
        return names;
    }

    void doAction(const QString& action) override
    {
        if (!box()->isEnabled())
            return;
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
        else if (action == setFocusAction())
            box()->setFocus(Qt::OtherFocusReason);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* labelledComboBoxAccessible(const QString& className, QObject* object)
{
    if (className != QLatin1String("LabelledComboBox"))
        return nullptr;
    auto* box = qobject_cast<LabelledComboBox*>(object);
    return box ? new LabelledComboBoxAccessible(box) : nullptr;
}

}  // namespace

LabelledComboBox::LabelledComboBox(QLabel* label, QWidget* parent) : QComboBox(parent)
{
    static const bool installed = (QAccessible::installFactory(&labelledComboBoxAccessible), true);
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    if (label) {
        label->setBuddy(this);
        setAccessibleName(label->text());
    }
}
