/*
 * Builds the whole dialog in its constructor from one reward, adding the notice and the note field
 * only when the reward needs approval. Confirm reads the note, closes through done() and then
 * emits confirmed with the stored copy of the reward; Cancel emits nothing here. A null _note
 * marks the form without a note field.
 */
#include "views/player/shop/redeem_confirmation_dialog.h"

#include "core/utils/text_formats.h"
#include "views/player/shop/shop_colours.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

RedeemConfirmationDialog::RedeemConfirmationDialog(const RewardItem& reward, QWidget* parent)
    : OverlayDialog(tr("Redeem \"%1\"?").arg(reward.title), parent), _reward(reward) {
    setObjectName(QStringLiteral("redeemConfirmation"));
    setSubtitle(tr("Cost: ") + TextFormats::tokens(reward.cost));
    if (!reward.description.isEmpty())
        setText(reward.description);

    if (reward.requiresDirectorApproval) {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 4, 0, 0);
        layout->setSpacing(8);
        auto* notice = new WrappingLabel(tr("Requires Director review & approval."), content);
        notice->setObjectName(QStringLiteral("redeemApprovalNotice"));
        notice->setTextFormat(Qt::PlainText);
        notice->setWordWrap(true);
        // The readable shade is taken once, at construction. Its red, green and blue return with
        // alpha 30 of 255 for the fill and 120 for the border, so tint, edge and text share one
        // hue.
        const QColor amber = ThemeColors::current().readable(ShopColours::amber);
        // The Part's amber box: a tint of amber with amber text.
        notice->setStyleSheet(
            QStringLiteral("QLabel { background: rgba(%1, %2, %3, 30); border: 1px solid rgba(%1, %2, %3, 120);"
                           " border-radius: 10px; padding: 10px 12px; color: %4; font-weight: bold; }")
                .arg(amber.red())
                .arg(amber.green())
                .arg(amber.blue())
                .arg(amber.name()));
        layout->addWidget(notice);
        layout->addSpacing(4);
        auto* label = new WrappingLabel(tr("Personal Note / Details (Optional)"), content);
        label->setProperty("role", QStringLiteral("secondary"));
        label->setWordWrap(true);
        layout->addWidget(label);
        _note = new QPlainTextEdit(content);
        _note->setObjectName(QStringLiteral("redeemNote"));
        _note->setAccessibleName(tr("Personal Note / Details (Optional)"));
        _note->setPlaceholderText(tr("e.g. For movie night this Friday..."));
        // Without this, Tab would insert a tab character instead of moving on to the buttons.
        _note->setTabChangesFocus(true);
        // The height is two text lines plus 28 pixels: a line spacing of 17 gives 2 * 17 + 28 =
        // 62.
        const int line = QFontMetrics(_note->font()).lineSpacing();
        _note->setFixedHeight(2 * line + 28);
        layout->addWidget(_note);
        setContent(content);
    }

    QPushButton* cancel = addButton(tr("Cancel"), QVariant(), QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("redeemCancel"));
    _confirm = addActionButton(tr("Confirm (") + TextFormats::tokens(reward.cost) + QLatin1Char(')'));
    _confirm->setObjectName(QStringLiteral("redeemConfirm"));
    setDefaultButton(_confirm);
    // A note of only spaces is reported as empty, like a missing field. The dialog must still
    // exist after done(), because the emit reads _reward from it.
    connect(_confirm, &QPushButton::clicked, this, [this] {
        const QString note = _note ? _note->toPlainText().trimmed() : QString();
        done(note);
        emit confirmed(_reward, note);
    });
}
