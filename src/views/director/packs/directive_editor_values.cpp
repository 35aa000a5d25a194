/*
 * Converts between a stored directive and the values the editor works on, and tells whether the
 * two differ. fromOrder() fills the form's values, build() turns them back into a directive, and
 * hasUnsavedChanges() compares them with the directive that was opened. build() and
 * hasUnsavedChanges() must get the same directive that fromOrder() got, or none for a new one.
 */
#include "views/director/packs/directive_editor_values.h"

#include "models/imported_records.h"

#include <algorithm>

DirectiveEditorValues DirectiveEditorValues::fromOrder(const std::optional<OrderItem>& order) {
    DirectiveEditorValues values;
    // A new directive starts on the defaults of the struct.
    if (!order)
        return values;
    // The unit conversions are the dispatch form's: one rule for both places.
    const CustomDirectiveValues shown = CustomDirectiveValues::fromOrder(order);
    values.title = order->title;
    values.description = order->description;
    values.category = order->category;
    values.equipment = shown.equipment;
    // Taken over unchecked, even outside 1 to 5, so that opening and confirming does not alter it.
    values.tier = order->tier;
    values.timing = order->durationType;
    values.actionAmount = shown.actionAmount;
    values.actionUnit = shown.actionUnit;
    values.deadlineAmount = shown.deadlineAmount;
    values.deadlineUnit = shown.deadlineUnit;
    values.cooldownHours = order->cooldownHours;
    values.verification = order->verificationType;
    values.rewardTokens = order->rewardTokens;
    values.penaltyTokens = order->penaltyTokens;
    values.allowRandomDraw = order->allowRandomDraw;
    return values;
}

OrderItem DirectiveEditorValues::build(const std::optional<OrderItem>& edited) const {
    const QString trimmedCategory = category.trimmed();
    // A blank category becomes "General", and negative tokens become 0, so -5 is stored as 0. The
    // cooldown has no field in the form and comes from the edited directive, or is 0 for a new
    // one.
    OrderItem item{.title = title.trimmed(),
                   .description = description.trimmed(),
                   .category = trimmedCategory.isEmpty() ? QStringLiteral("General") : trimmedCategory,
                   .tier = tier,
                   .durationType = timing,
                   .actionDurationSeconds = actionSeconds(),
                   .durationMinutes = deadlineMinutes(),
                   .cooldownHours = edited ? edited->cooldownHours : 0,
                   .verificationType = verification,
                   .rewardTokens = std::max<qint64>(0, rewardTokens),
                   .penaltyTokens = std::max<qint64>(0, penaltyTokens),
                   .allowRandomDraw = allowRandomDraw,
                   .requiredEquipment = CustomDirectiveValues::equipmentNames(equipment)};
    // The form shows none of these three, so an edit would lose them if they were not copied.
    if (edited) {
        item.id = edited->id;
        item.isMandatory = edited->isMandatory;
        item.tags = edited->tags;
    }
    // Figures and durations bounded as an import bounds them; a tier outside
    // the list is kept as the directive had it until one is chosen.
    OrderItem kept = importedrecords::bounded(item);
    kept.tier = item.tier;
    return kept;
}

bool DirectiveEditorValues::hasUnsavedChanges(const std::optional<OrderItem>& edited) const {
    if (!edited) {
        // For a new directive only the texts count: a changed tier, timing or token number alone
        // is not reported, nor is the category "General".
        const QString trimmedCategory = category.trimmed();
        return !title.trimmed().isEmpty() || !description.trimmed().isEmpty() || !equipment.trimmed().isEmpty() ||
               (!trimmedCategory.isEmpty() && trimmedCategory != QLatin1String("General"));
    }
    // Durations are compared as seconds and minutes, so the same length in another unit is no
    // change. Equipment is compared as joined text: "Cage,Blindfold" differs from "Cage,
    // Blindfold".
    return title.trimmed() != edited->title.trimmed() || description.trimmed() != edited->description.trimmed() ||
           category.trimmed() != edited->category.trimmed() ||
           equipment.trimmed() != edited->requiredEquipment.join(QStringLiteral(", ")).trimmed() ||
           tier != edited->tier || timing != edited->durationType || verification != edited->verificationType ||
           rewardTokens != edited->rewardTokens || penaltyTokens != edited->penaltyTokens ||
           allowRandomDraw != edited->allowRandomDraw || actionSeconds() != edited->actionDurationSeconds ||
           deadlineMinutes() != edited->durationMinutes;
}
