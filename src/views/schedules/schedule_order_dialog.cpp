/*
 * Builds the form for scheduling orders, with a second tab that lists the existing rules, for
 * either the Director or the Player. The widgets are made once in the constructor; after that a
 * user's choice goes through a setter into _draft, and _redraw() writes the draft back to the
 * widgets, so the draft is the one source of what the form shows. The protocol name is the
 * exception and goes straight into the draft. Saving builds a rule from the draft, hands it to the
 * schedule service, closes the surrounding dialog and shows a notice on the window behind it.
 */
#include "views/schedules/schedule_order_dialog.h"

#include "app/app_services.h"
#include "core/utils/text_formats.h"
#include "domain/order_engine.h"
#include "domain/schedule_service.h"
#include "link/partner_service.h"
#include "views/director/director_palette.h"
#include "views/schedules/schedule_date_picker.h"
#include "views/schedules/schedule_rule_list.h"
#include "views/schedules/schedule_texts.h"
#include "views/schedules/schedule_time_picker.h"
#include "widgets/adaptive_row.h"
#include "widgets/chip.h"
#include "widgets/draggable_dialog.h"
#include "widgets/eliding_button.h"
#include "widgets/floating_notice.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/range_slider.h"
#include "widgets/repolish.h"
#include "widgets/spaced_icon.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"
#include "widgets/wrapping_label.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The repeat select lists its items in this order, while _redraw() uses the enum's numeric value
// as the item index. The order here must therefore match the enum's values, and the clamp in the
// select's handler must match the number of entries.
constexpr RepeatFrequency kFrequencies[] = {RepeatFrequency::once, RepeatFrequency::hourly, RepeatFrequency::daily,
                                            RepeatFrequency::weekly};

// Wrapped, so a heading beside a badge fits a narrow dialog.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new WrappingLabel(text, parent);
    label->setWordWrap(true);
    label->setProperty("role", QStringLiteral("heading"));
    label->setStyleSheet(QStringLiteral("font-size: 14px;"));
    return label;
}

// A section: a heading over its controls, without margins of its own.
QWidget* section(const QString& title, QWidget* parent, QVBoxLayout** body) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // An empty title leaves the heading out, as the timing mode section does. The caller gets the
    // layout through body and adds its controls there.
    if (!title.isEmpty())
        layout->addWidget(heading(title, box));
    *body = layout;
    return box;
}

Chip* choiceChip(const QString& text, const QString& icon, const QString& name, QWidget* parent) {
    auto* chip = new Chip(text, parent);
    chip->setObjectName(name);
    // A checkable chip flips its own state before clicked arrives. The handlers can read the new
    // state, and the _redraw() that follows sets the chip to whatever the draft says.
    chip->setCheckable(true);
    chip->setIconName(icon);
    chip->setAccessibleName(text);
    return chip;
}

// Made without a text: _redraw() writes the current date or time on it through setTextIfChanged().
QPushButton* pickerButton(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("tonal"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumWidth(0);
    return button;
}

void setTextIfChanged(QPushButton* button, const QString& text) {
    // _redraw() runs after each choice, mostly with the same texts, so equal ones are skipped to
    // spare needless layout work. The accessible name changes together with the text, so the two
    // stay equal.
    if (button->text() != text) {
        button->setText(text);
        button->setAccessibleName(text);
    }
}

QList<OrderPack> enabledPacksOf(const OrderEngine* engine) {
    // Copies of the packs, in the engine's order. The dialog keeps this list while it is open, so
    // an index in the pack select keeps pointing at the same pack even if the engine's packs
    // change meanwhile.
    QList<OrderPack> packs;
    for (const OrderPack& pack : engine->packs())
        if (pack.isEnabled)
            packs << pack;
    return packs;
}

QStringList categoriesOf(const QList<OrderPack>& packs) {
    QStringList categories;
    // The set answers whether a category was met before, and the list keeps the order of first
    // appearance. Orders with categories A, B, A, C give A, B, C.
    QSet<QString> seen;
    for (const OrderPack& pack : packs)
        for (const OrderItem& item : pack.orders)
            if (!seen.contains(item.category)) {
                seen.insert(item.category);
                categories << item.category;
            }
    return categories;
}

}  // namespace

QString ScheduleOrderDialog::titleFor(bool director) {
    return director ? QStringLiteral("Director: Schedule Directives") : QStringLiteral("Player: Schedule Orders");
}

QString ScheduleOrderDialog::_formatTimestampHuman(const QDateTime& when, const QDateTime& now) {
    return ScheduleTexts::timestampHuman(when, now);
}

DraggableDialog* ScheduleOrderDialog::show(QWidget* context, AppServices* services, bool director) {
    // Created without a parent and handed to the dialog as its content. _close() later finds that
    // dialog by walking up the parents, so the form has to sit inside one for Cancel and Save to
    // close it.
    auto* content = new ScheduleOrderDialog(services, director);
    return DraggableDialog::show(context, titleFor(director), kWidth, content);
}

ScheduleOrderDialog::ScheduleOrderDialog(AppServices* services, bool director, QWidget* parent)
    : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("scheduleOrderDialog"));
    const QDateTime now = services->clock()->now();
    // The lists and the draft come before any widget: _buildSwitch() counts the rules for the
    // draft's role, and _buildCreatePage() fills its chips and selects from the lists.
    _packs = enabledPacksOf(services->engine());
    _categories = categoriesOf(_packs);
    // This device comes first, then the contacts that are not blocked. The recipient select is
    // filled in the same order, so its item index is also the index in this list.
    _recipients << PartnerContact::self(now);
    _recipients += services->partners()->unblockedContacts();
    _draft = ScheduleDraft::initial(director, _packs, services->partners()->activePartner(), now);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    _buildSwitch(layout);
    // Both tabs hold the room of the taller one, so the dialog keeps its size
    // and place when the user switches between them.
    _pages = new QStackedWidget(this);
    _createPage = _buildCreatePage();
    _pages->addWidget(_createPage);
    _ruleList = new ScheduleRuleList(services->schedule(), services->clock(), director, this);
    _pages->addWidget(_ruleList);
    layout->addWidget(_pages);

    // Rules can change while the dialog is open, for instance from the rules tab, and the count in
    // the tab's label follows the service's signal.
    connect(services->schedule(), &ScheduleService::changed, this, &ScheduleOrderDialog::_refreshCount);
    // Both write to widgets of the create page, so they can run only once that page is built. The
    // first _redraw() also hides the sections that do not belong to this role.
    _restyle();
    _redraw();
    setCurrentTab(0);
}

void ScheduleOrderDialog::_buildSwitch(QVBoxLayout* layout) {
    // Side by side while both labels fit, one above the other in a narrow dialog;
    // narrower still than one label, it is cut with an ellipsis, not clipped.
    auto* frame = new AdaptiveRow(this, 8);
    frame->setObjectName(QStringLiteral("scheduleTabs"));
    _createTab = new ElidingButton(frame);
    _createTab->setFullText(QStringLiteral("Create Schedule"));
    _createTab->setObjectName(QStringLiteral("scheduleTabCreate"));
    _rulesTab = new ElidingButton(frame);
    _rulesTab->setObjectName(QStringLiteral("scheduleTabRules"));
    for (QPushButton* tab : {_createTab, _rulesTab}) {
        tab->setCheckable(true);
        tab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Narrow side padding, so both labels fit in a narrow window.
        tab->setStyleSheet(QStringLiteral("QPushButton { padding: 12px 6px; }"));
        frame->addWidget(tab, 1);
    }
    _createTab->setAccessibleName(_createTab->fullText());
    // A click on a checkable button flips it, even the one already selected. setCurrentTab() sets
    // both buttons again, so clicking the open tab leaves it checked.
    connect(_createTab, &QPushButton::clicked, this, [this] { setCurrentTab(0); });
    connect(_rulesTab, &QPushButton::clicked, this, [this] { setCurrentTab(1); });
    layout->addWidget(frame);
    // Gives the rules tab its first text, which is not set above.
    _refreshCount();
}

QWidget* ScheduleOrderDialog::_buildCreatePage() {
    // The sections for both roles are built here, whichever role is open, and _redraw() shows or
    // hides them. That way the setters and _redraw() can use any of the widgets without asking
    // whether it exists.
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("scheduleCreatePage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    // Shared by the sections below: each call of section() points it at the new section's layout.
    // Controls must be added to it before the next section is made, or they land in the wrong one.
    QVBoxLayout* body = nullptr;

    // The Director's source.
    _sourceSection = section(QStringLiteral("Directive Source"), page, &body);
    // Side by side, or the second under the first when both do not fit. (A row,
    // not a flow: the create page's height must not depend on its width, so the
    // rules tab, which holds that height, keeps the dialog where it was.)
    auto* sourceRow = new AdaptiveRow(_sourceSection, 8);
    _randomChip = choiceChip(QStringLiteral("Random Draw"), QStringLiteral("shuffle"),
                             QStringLiteral("scheduleSourceRandom"), _sourceSection);
    _specificChip = choiceChip(QStringLiteral("Specific Order"), QStringLiteral("flag"),
                               QStringLiteral("scheduleSourceSpecific"), _sourceSection);
    // A tap flips the chip first; the source follows the chip's new state, so a
    // tap on the selected one switches to the other source.
    connect(_randomChip, &Chip::clicked, this, [this](bool checked) { setSpecificOrderSource(!checked); });
    connect(_specificChip, &Chip::clicked, this, [this](bool checked) { setSpecificOrderSource(checked); });
    sourceRow->addWidget(_randomChip, 0, Qt::AlignLeft);
    sourceRow->addWidget(_specificChip, 0, Qt::AlignLeft);
    sourceRow->addStretch(1);
    body->addWidget(sourceRow);
    layout->addWidget(_sourceSection);

    _specificSection = section(QStringLiteral("Select Pack"), page, &body);
    _packSelect = new QComboBox(_specificSection);
    _packSelect->setObjectName(QStringLiteral("schedulePackSelect"));
    _packSelect->setAccessibleName(QStringLiteral("Select Pack"));
    // The select's width follows a minimum of eight characters instead of its longest entry, so a
    // long pack title cannot force the dialog wider. Titles too long for the opened list are cut
    // at the right.
    _packSelect->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _packSelect->setMinimumContentsLength(8);
    _packSelect->view()->setTextElideMode(Qt::ElideRight);
    for (const OrderPack& pack : std::as_const(_packs))
        _packSelect->addItem(pack.title, pack.id);
    // activated is emitted for a user's choice and not for setCurrentIndex(), so _redraw() can
    // move the select without being called back. The items were added in the order of _packs, so
    // the index serves for both.
    connect(_packSelect, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < _packs.size())
            choosePack(_packs[index].id);
    });
    body->addWidget(_packSelect);
    // Heading and select share one widget, so _redraw() can hide them together while no pack is
    // chosen.
    _directiveSection = new QWidget(_specificSection);
    auto* directiveLayout = new QVBoxLayout(_directiveSection);
    directiveLayout->setContentsMargins(0, 6, 0, 0);
    directiveLayout->setSpacing(8);
    directiveLayout->addWidget(heading(QStringLiteral("Select Directive"), _directiveSection));
    _directiveSelect = new QComboBox(_directiveSection);
    _directiveSelect->setObjectName(QStringLiteral("scheduleDirectiveSelect"));
    _directiveSelect->setAccessibleName(QStringLiteral("Select Directive"));
    _directiveSelect->setPlaceholderText(QStringLiteral("Choose a directive"));
    _directiveSelect->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _directiveSelect->setMinimumContentsLength(8);
    _directiveSelect->view()->setTextElideMode(Qt::ElideRight);
    // The index passed on counts within the chosen pack's orders, because _fillDirectives() adds
    // the items in that order.
    connect(_directiveSelect, &QComboBox::activated, this, &ScheduleOrderDialog::chooseDirective);
    directiveLayout->addWidget(_directiveSelect);
    body->addWidget(_directiveSection);
    layout->addWidget(_specificSection);

    // The Player's timing mode.
    _modeSection = section({}, page, &body);
    auto* modeRow = new AdaptiveRow(_modeSection, 8);
    _specificTimeChip = choiceChip(QStringLiteral("Specific Time"), QStringLiteral("schedule"),
                                   QStringLiteral("scheduleModeSpecific"), _modeSection);
    _windowChip = choiceChip(QStringLiteral("Random Window"), QStringLiteral("timer"),
                             QStringLiteral("scheduleModeWindow"), _modeSection);
    // Unlike the source chips, these ignore the chip's new state. Tapping the selected mode
    // unchecks the chip for a moment, then setTimingMode() stores the same mode and _redraw()
    // checks it again.
    connect(_specificTimeChip, &Chip::clicked, this, [this] { setTimingMode(ScheduleTimingMode::specificTime); });
    connect(_windowChip, &Chip::clicked, this, [this] { setTimingMode(ScheduleTimingMode::randomWindow); });
    modeRow->addWidget(_specificTimeChip, 0, Qt::AlignLeft);
    modeRow->addWidget(_windowChip, 0, Qt::AlignLeft);
    modeRow->addStretch(1);
    body->addWidget(modeRow);
    // The Player's form starts with it; the Director's has none.
    layout->insertWidget(0, _modeSection);

    // Category and tier filters.
    _filterSection = section(QStringLiteral("Category Filter (Optional)"), page, &body);
    auto* chipArea = new QWidget(_filterSection);
    chipArea->setObjectName(QStringLiteral("scheduleCategoryChips"));
    auto* flow = new FlowLayout(chipArea, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    QStringList labels{QStringLiteral("All Categories")};
    labels += _categories;
    for (int i = 0; i < labels.size(); ++i) {
        Chip* chip = choiceChip(labels[i], {}, QStringLiteral("scheduleCategoryChip"), chipArea);
        // An empty value marks "All Categories". It is kept as a property too, so _redraw() can
        // tell which chip stands for which filter without relying on the label.
        const QString value = i == 0 ? QString() : labels[i];
        chip->setProperty("category", value);
        connect(chip, &Chip::clicked, this, [this, value](bool checked) {
            // "All Categories" stays chosen when tapped again; another chip
            // tapped while chosen clears the filter.
            if (value.isEmpty() || !checked)
                chooseCategory(std::nullopt);
            else
                chooseCategory(value);
        });
        flow->addWidget(chip);
        _categoryChips << chip;
    }
    body->addWidget(chipArea);
    body->addSpacing(6);
    auto* tierRow = new QHBoxLayout;
    tierRow->addWidget(heading(QStringLiteral("Difficulty Tier Range"), _filterSection), 1);
    _tierBadge = new QLabel(_filterSection);
    _tierBadge->setObjectName(QStringLiteral("scheduleTierBadge"));
    tierRow->addWidget(_tierBadge, 0, Qt::AlignVCenter);
    body->addLayout(tierRow);
    _tierSlider = new RangeSlider(_filterSection);
    _tierSlider->setObjectName(QStringLiteral("scheduleTierSlider"));
    _tierSlider->setAccessibleName(QStringLiteral("Difficulty Tier Range"));
    // The same limits as the clamps in setTierRange() and the draft's starting tiers; changing one
    // means changing the others.
    _tierSlider->setRange(1, 5);
    _tierSlider->setValues(1, 5);
    _tierSlider->installEventFilter(this);
    // While _redraw() sets the slider, value changes are ignored. Without the guard, such a change
    // would call setTierRange() and start a second redraw inside the first.
    connect(_tierSlider, &RangeSlider::valuesChanged, this, [this](int lower, int upper) {
        if (!_redrawing)
            setTierRange(lower, upper);
    });
    body->addWidget(_tierSlider);
    // This row has no layout: _placeTierLabels() moves the two labels by hand to stay under the
    // slider's handles. The height is fixed because the labels cannot give the row one of their
    // own.
    _tierThumbs = new QWidget(_filterSection);
    _tierThumbs->setFixedHeight(20);
    _tierLow = new QLabel(_tierThumbs);
    _tierLow->setObjectName(QStringLiteral("scheduleTierLow"));
    _tierHigh = new QLabel(_tierThumbs);
    _tierHigh->setObjectName(QStringLiteral("scheduleTierHigh"));
    for (QLabel* label : {_tierLow, _tierHigh})
        label->setProperty("role", QStringLiteral("caption"));
    _tierThumbs->installEventFilter(this);
    body->addWidget(_tierThumbs);
    layout->addWidget(_filterSection);

    // The time.
    // Date and time side by side, or one under the other in a narrow dialog.
    auto* timeRow = new AdaptiveRow(page, 10);
    _specificTimeRow = timeRow;
    _dateButton = pickerButton(QStringLiteral("scheduleDateButton"), timeRow);
    _timeButton = pickerButton(QStringLiteral("scheduleTimeButton"), timeRow);
    Icons::setSpacedIcon(_dateButton, QStringLiteral("calendar"), ThemeRole::primary);
    Icons::setSpacedIcon(_timeButton, QStringLiteral("schedule"), ThemeRole::primary);
    connect(_dateButton, &QPushButton::clicked, this, &ScheduleOrderDialog::_openDatePicker);
    connect(_timeButton, &QPushButton::clicked, this, [this] { _openTimePicker(0); });
    timeRow->addWidget(_dateButton, 1);
    timeRow->addWidget(_timeButton, 1);
    layout->addWidget(_specificTimeRow);

    auto* windowBox = new TintedBox(Accent::purple, TintStyle::box(), page);
    windowBox->setObjectName(QStringLiteral("scheduleWindowBox"));
    windowBox->body()->setContentsMargins(14, 12, 14, 14);
    windowBox->body()->setSpacing(8);
    auto* windowHead = new QHBoxLayout;
    windowHead->setSpacing(8);
    _windowIcon = new IconLabel(
        QStringLiteral("casino"), [] { return DirectorPalette::colour(Accent::purple); }, 22, windowBox);
    _windowIcon->setFixedSize(22, 22);
    windowHead->addWidget(_windowIcon);
    auto* windowTitle = new QLabel(QStringLiteral("Surprise Window Timing"), windowBox);
    windowTitle->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
    windowHead->addWidget(windowTitle, 1);
    windowBox->body()->addLayout(windowHead);
    auto* windowText = new QLabel(QStringLiteral("A surprise random directive will fire at an unexpected moment "
                                                 "between start and end times."),
                                  windowBox);
    windowText->setWordWrap(true);
    windowText->setProperty("role", QStringLiteral("secondary"));
    windowBox->body()->addWidget(windowText);
    // A general box layout instead of a horizontal one, and kept in a member, because
    // eventFilter() turns it between side by side and stacked.
    _windowRow = new QBoxLayout(QBoxLayout::LeftToRight);
    QBoxLayout* windowRow = _windowRow;
    windowRow->setSpacing(8);
    _windowStart = pickerButton(QStringLiteral("scheduleWindowStart"), windowBox);
    _windowEnd = pickerButton(QStringLiteral("scheduleWindowEnd"), windowBox);
    Icons::setSpacedIcon(_windowStart, QStringLiteral("schedule"), ThemeRole::primary);
    Icons::setSpacedIcon(_windowEnd, QStringLiteral("schedule"), ThemeRole::primary);
    connect(_windowStart, &QPushButton::clicked, this, [this] { _openTimePicker(1); });
    connect(_windowEnd, &QPushButton::clicked, this, [this] { _openTimePicker(2); });
    // The buttons' texts do not hold the box wide: the box stacks them instead (eventFilter).
    for (QPushButton* button : {_windowStart, _windowEnd})
        button->setSizePolicy(QSizePolicy::Ignored, button->sizePolicy().verticalPolicy());
    _windowArrow = new IconLabel(QStringLiteral("chevron_right"), ThemeRole::textSecondary, 20, windowBox);
    // The fixed size also keeps the arrow's width known while it is hidden, which eventFilter()
    // needs to decide whether there is room to show it again.
    _windowArrow->setFixedSize(20, 20);
    windowRow->addWidget(_windowStart, 1);
    windowRow->addWidget(_windowArrow);
    windowRow->addWidget(_windowEnd, 1);
    windowBox->body()->addLayout(windowRow);
    _windowBox = windowBox;
    // Installed after the row, the arrow and both buttons exist, since the filter measures them on
    // the box's first resize.
    _windowBox->installEventFilter(this);
    layout->addWidget(_windowBox);

    QWidget* repeat = section(QStringLiteral("Repeat Recurrence"), page, &body);
    _repeatSelect = new QComboBox(repeat);
    _repeatSelect->setObjectName(QStringLiteral("scheduleRepeatSelect"));
    _repeatSelect->setAccessibleName(QStringLiteral("Repeat Recurrence"));
    for (RepeatFrequency frequency : kFrequencies)
        _repeatSelect->addItem(ScheduleTexts::frequencyLabel(frequency), static_cast<int>(frequency));
    // The item index is the index in kFrequencies; the clamp keeps it within the four entries, 0
    // to 3.
    connect(_repeatSelect, &QComboBox::activated, this,
            [this](int index) { setFrequency(kFrequencies[std::clamp(index, 0, 3)]); });
    body->addWidget(_repeatSelect);
    layout->addWidget(repeat);

    QWidget* name = section(QStringLiteral("Protocol Name (Optional)"), page, &body);
    _protocolName = new QLineEdit(name);
    _protocolName->setObjectName(QStringLiteral("scheduleProtocolName"));
    _protocolName->setAccessibleName(QStringLiteral("Protocol Name (Optional)"));
    _protocolName->setPlaceholderText(QStringLiteral("e.g. Evening Surprise Drill / Daily Focus Check"));
    // Written without a _redraw(), since no other widget shows the name. Surrounding blanks stay
    // in the draft while the user types and are trimmed when the title is made.
    connect(_protocolName, &QLineEdit::textChanged, this, [this](const QString& text) { _draft.protocolName = text; });
    body->addWidget(_protocolName);
    layout->addWidget(name);

    _recipientSection = section(QStringLiteral("Recipient Submissive"), page, &body);
    _recipientSelect = new QComboBox(_recipientSection);
    _recipientSelect->setObjectName(QStringLiteral("scheduleRecipientSelect"));
    _recipientSelect->setAccessibleName(QStringLiteral("Recipient Submissive"));
    _recipientSelect->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _recipientSelect->setMinimumContentsLength(8);
    // Other contacts show their pairing code after the name, which tells two contacts with the
    // same name apart.
    for (const PartnerContact& contact : std::as_const(_recipients))
        // This device in the filled accent, contacts in the quiet text colour.
        _recipientSelect->addItem(
            Icons::icon(QStringLiteral("person"), contact.isSelf() ? ThemeRole::primary : ThemeRole::textSecondary),
            contact.isSelf() ? contact.displayName
                             : QStringLiteral("%1 (%2)").arg(contact.displayName, contact.pairingCode),
            contact.id);
    connect(_recipientSelect, &QComboBox::activated, this, &ScheduleOrderDialog::chooseRecipient);
    body->addWidget(_recipientSelect);
    // After the source's selectors or filters, before the time.
    layout->insertWidget(layout->indexOf(_filterSection) + 1, _recipientSection);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    _cancelButton = new QPushButton(QStringLiteral("Cancel"), page);
    _cancelButton->setObjectName(QStringLiteral("scheduleCancel"));
    _cancelButton->setAccessibleName(QStringLiteral("Cancel"));
    _cancelButton->setProperty("variant", QStringLiteral("text"));
    connect(_cancelButton, &QPushButton::clicked, this, &ScheduleOrderDialog::cancel);
    _saveButton = new QPushButton(QStringLiteral("Save Schedule"), page);
    _saveButton->setObjectName(QStringLiteral("scheduleSave"));
    _saveButton->setAccessibleName(QStringLiteral("Save Schedule"));
    Icons::setSpacedIcon(_saveButton, QStringLiteral("check"), ThemeRole::onPrimary);
    connect(_saveButton, &QPushButton::clicked, this, &ScheduleOrderDialog::save);
    buttons->addWidget(_cancelButton);
    buttons->addWidget(_saveButton);
    layout->addLayout(buttons);
    return page;
}

void ScheduleOrderDialog::setCurrentTab(int tab) {
    // A value other than 1 means the create page, so the page index and the two checks below agree
    // for whatever number comes in.
    _tab = tab == 1 ? 1 : 0;
    _pages->setCurrentIndex(_tab);
    _createTab->setChecked(_tab == 0);
    _rulesTab->setChecked(_tab == 1);
    // The selected segment is the filled button, the other a flat one.
    _createTab->setProperty("variant", _tab == 0 ? QString() : QStringLiteral("tonal"));
    _rulesTab->setProperty("variant", _tab == 1 ? QString() : QStringLiteral("tonal"));
    // A style sheet rule that depends on a property is not applied again when the property
    // changes, so both buttons must be repolished to show their new variant.
    repolish(_createTab);
    repolish(_rulesTab);
    // The rule list is brought up to date each time its tab is opened.
    if (_tab == 1)
        _ruleList->refresh();
}

QString ScheduleOrderDialog::rulesTabText() const { return _rulesTab->fullText(); }

void ScheduleOrderDialog::_refreshCount() {
    ScheduleService* schedule = _services->schedule();
    // The Director's and the Player's rules are counted apart, and the tab shows the count for the
    // role this dialog was opened with.
    const qsizetype count = _draft.director ? schedule->directorRules().size() : schedule->playerRules().size();
    const QString text = QStringLiteral("Active Rules (%1)").arg(count);
    if (_rulesTab->fullText() != text) {
        _rulesTab->setFullText(text);
        _rulesTab->setAccessibleName(text);
    }
}

void ScheduleOrderDialog::setSpecificOrderSource(bool specific) {
    _draft.specificOrderSource = specific;
    _redraw();
}

void ScheduleOrderDialog::choosePack(const QString& packId) {
    _draft.chosenPackId = packId;
    // The directive belongs to the pack chosen before, so it is dropped. This also happens when
    // the same pack is picked again, and saving a specific order then has to wait for a new
    // choice.
    _draft.chosenDirective.reset();
    _redraw();
}

void ScheduleOrderDialog::chooseDirective(int indexInPack) {
    for (const OrderPack& pack : std::as_const(_packs)) {
        if (!_draft.chosenPackId || pack.id != *_draft.chosenPackId)
            continue;
        // An index outside the pack leaves the earlier choice alone, and the _redraw() below puts
        // the select back on it.
        if (indexInPack >= 0 && indexInPack < pack.orders.size())
            _draft.chosenDirective = pack.orders[indexInPack];
        break;
    }
    _redraw();
}

void ScheduleOrderDialog::chooseRecipient(int index) {
    if (index >= 0 && index < _recipients.size())
        _draft.recipient = _recipients[index];
    _redraw();
}

void ScheduleOrderDialog::chooseCategory(const std::optional<QString>& category) {
    // An empty category counts as no filter, so the draft holds either no value or a category with
    // a name. _redraw() relies on this when it checks the chips.
    _draft.categoryFilter = category && !category->isEmpty() ? category : std::nullopt;
    _redraw();
}

void ScheduleOrderDialog::setTierRange(int lowest, int highest) {
    // The two ends may come in either order and are brought into 1 to 5. For example, 7 and 2 give
    // a lowest tier of 2 and a highest of 5.
    _draft.minTier = std::clamp(std::min(lowest, highest), 1, 5);
    _draft.maxTier = std::clamp(std::max(lowest, highest), 1, 5);
    _redraw();
}

void ScheduleOrderDialog::setTimingMode(ScheduleTimingMode mode) {
    // Matters for the Player's form: for the Director both _redraw() and the draft's buildRule()
    // use the specific time instead.
    _draft.timingMode = mode;
    _redraw();
}

void ScheduleOrderDialog::setDate(const QDate& date) {
    // An invalid date keeps the earlier one. The selectable range is set by the bounds given to
    // the date picker, not here.
    if (date.isValid())
        _draft.date = date;
    _redraw();
}

void ScheduleOrderDialog::setTimeOfDay(const QTime& time) {
    // Seconds are dropped, as when the draft is first filled, so the stored time is what the
    // button shows. An invalid time changes nothing; the window's two setters below work the same
    // way.
    if (time.isValid())
        _draft.timeOfDay = QTime(time.hour(), time.minute());
    _redraw();
}

void ScheduleOrderDialog::setWindowStart(const QTime& time) {
    if (time.isValid())
        _draft.windowStart = QTime(time.hour(), time.minute());
    _redraw();
}

void ScheduleOrderDialog::setWindowEnd(const QTime& time) {
    if (time.isValid())
        _draft.windowEnd = QTime(time.hour(), time.minute());
    _redraw();
}

void ScheduleOrderDialog::setFrequency(RepeatFrequency frequency) {
    _draft.frequency = frequency;
    _redraw();
}

// Goes back 24 * 3600 = 86400 seconds before taking the date, so yesterday is normally the first
// day offered. Both bounds are worked out from the service clock at each call and move along with
// it.
QDate ScheduleOrderDialog::firstSelectableDate() const { return _services->clock()->now().addSecs(-24 * 3600).date(); }

QDate ScheduleOrderDialog::lastSelectableDate() const { return _services->clock()->now().addDays(365).date(); }

void ScheduleOrderDialog::_fillDirectives() {
    // _redraw() calls this after each choice while a specific order is being picked. The list is
    // rebuilt only when the pack differs from the one it was last filled for.
    if (_directivesOfPack == _draft.chosenPackId)
        return;
    _directivesOfPack = _draft.chosenPackId;
    // Clearing and filling a select can change its current item; the blocker keeps those steps
    // from being reported as changes.
    const QSignalBlocker block(_directiveSelect);
    _directiveSelect->clear();
    for (const OrderPack& pack : std::as_const(_packs)) {
        if (!_draft.chosenPackId || pack.id != *_draft.chosenPackId)
            continue;
        // Added in the pack's own order, because chooseDirective() and _redraw() use the item's
        // position as the index in pack.orders.
        for (const OrderItem& item : pack.orders)
            _directiveSelect->addItem(
                QStringLiteral("%1 (%2) \u2022 +%3 Tok").arg(item.title, item.formattedTiming()).arg(item.rewardTokens),
                item.id);
    }
    // No item is current after a refill, so the placeholder shows until _redraw() finds the
    // draft's directive in the list.
    _directiveSelect->setCurrentIndex(-1);
}

void ScheduleOrderDialog::_redraw() {
    // Marks the time in which the widgets are being written from the draft, so the tier slider's
    // handler can tell these changes from the user's.
    _redrawing = true;
    const bool director = _draft.director;
    // The source counts for the Director alone, so a Player's form keeps its filters in view
    // whatever the draft's source says.
    const bool specific = director && _draft.specificOrderSource;

    _sourceSection->setVisible(director);
    _randomChip->setChecked(!_draft.specificOrderSource);
    _specificChip->setChecked(_draft.specificOrderSource);
    _specificSection->setVisible(specific);
    if (specific) {
        // Stays -1 when no pack matches the draft; the select then shows no pack and the directive
        // part is hidden.
        int packIndex = -1;
        for (int i = 0; i < _packs.size(); ++i)
            if (_draft.chosenPackId && _packs[i].id == *_draft.chosenPackId)
                packIndex = i;
        if (_packSelect->currentIndex() != packIndex)
            _packSelect->setCurrentIndex(packIndex);
        _fillDirectives();
        _directiveSection->setVisible(packIndex >= 0);
        int directiveIndex = -1;
        if (_draft.chosenDirective && packIndex >= 0) {
            const QList<OrderItem>& orders = _packs[packIndex].orders;
            for (int i = 0; i < orders.size(); ++i)
                if (orders[i].id == _draft.chosenDirective->id)
                    directiveIndex = i;
        }
        // Compared first, here and for the other selects, so a widget that already shows the right
        // value is left alone.
        if (_directiveSelect->currentIndex() != directiveIndex)
            _directiveSelect->setCurrentIndex(directiveIndex);
    }
    _recipientSection->setVisible(director);
    int recipientIndex = 0;
    for (int i = 0; i < _recipients.size(); ++i)
        if (_recipients[i].id == _draft.recipient.id) {
            recipientIndex = i;
            break;
        }
    if (_recipientSelect->currentIndex() != recipientIndex)
        _recipientSelect->setCurrentIndex(recipientIndex);

    _modeSection->setVisible(!director);
    // The same rule as in the draft's buildRule(): the Director's form has no random window, so it
    // shows the date and time buttons.
    const ScheduleTimingMode mode = director ? ScheduleTimingMode::specificTime : _draft.timingMode;
    _specificTimeChip->setChecked(mode == ScheduleTimingMode::specificTime);
    _windowChip->setChecked(mode == ScheduleTimingMode::randomWindow);

    // The category and tier filters steer a random draw, so they are hidden when one directive is
    // chosen by name.
    _filterSection->setVisible(!specific);
    // Each chip is set again, not just the one tapped, because the tap has already flipped that
    // chip. With no filter "All Categories" is checked, otherwise the chip whose value equals the
    // filter.
    for (Chip* chip : std::as_const(_categoryChips)) {
        const QString value = chip->property("category").toString();
        chip->setChecked(value.isEmpty() ? !_draft.categoryFilter.has_value()
                                         : (_draft.categoryFilter && *_draft.categoryFilter == value));
    }
    _tierBadge->setText(QStringLiteral("Tier %1 \u2013 Tier %2").arg(_draft.minTier).arg(_draft.maxTier));
    if (_tierSlider->lower() != _draft.minTier || _tierSlider->upper() != _draft.maxTier)
        _tierSlider->setValues(_draft.minTier, _draft.maxTier);
    _tierLow->setText(QStringLiteral("Tier %1").arg(_draft.minTier));
    _tierHigh->setText(QStringLiteral("Tier %1").arg(_draft.maxTier));
    // Needed after the texts and the slider have changed, since both the labels' widths and the
    // handles' places may be new.
    _placeTierLabels();

    // One mode drives both lines, so the date and time row and the window box are not shown
    // together.
    _specificTimeRow->setVisible(mode == ScheduleTimingMode::specificTime);
    _windowBox->setVisible(mode == ScheduleTimingMode::randomWindow);
    setTextIfChanged(_dateButton, ScheduleTexts::dateButtonText(_draft.date));
    setTextIfChanged(_timeButton, TextFormats::timeOfDay(_draft.timeOfDay));
    setTextIfChanged(_windowStart, QStringLiteral("Start: %1").arg(TextFormats::timeOfDay(_draft.windowStart)));
    setTextIfChanged(_windowEnd, QStringLiteral("End: %1").arg(TextFormats::timeOfDay(_draft.windowEnd)));
    // Used directly as the item index, which holds as long as kFrequencies lists the enum's values
    // in order.
    const int frequencyIndex = static_cast<int>(_draft.frequency);
    if (_repeatSelect->currentIndex() != frequencyIndex)
        _repeatSelect->setCurrentIndex(frequencyIndex);
    _redrawing = false;
}

// The thumbs' labels follow the handles; where they would overlap (the two
// ends close together) they are pushed apart, inside the row.
void ScheduleOrderDialog::_placeTierLabels() {
    // The slider gets its event filter before the label row is made, so a resize could bring a
    // call here too early.
    if (!_tierThumbs || !_tierSlider)
        return;
    const int width = _tierThumbs->width();
    // The centres are positions within the slider and are used unchanged in the label row. This
    // works because both lie in the same vertical layout and start at the same left edge.
    const int lowCentre = int(_tierSlider->handleCentre(RangeSlider::Handle::lower).x());
    const int highCentre = int(_tierSlider->handleCentre(RangeSlider::Handle::upper).x());
    _tierLow->adjustSize();
    _tierHigh->adjustSize();
    // With both handles on one tier a single label is enough, so the upper one is hidden and the
    // overlap step is skipped.
    const bool same = _draft.minTier == _draft.maxTier;
    _tierHigh->setVisible(!same);
    // Centres the label under its handle and keeps it inside the row: 40 wide under a handle at 10
    // it would start at -10, so it starts at 0. The inner max() keeps the upper limit from falling
    // below 0 in a row narrower than the label, which std::clamp does not allow.
    int lowX = std::clamp(lowCentre - _tierLow->width() / 2, 0, std::max(0, width - _tierLow->width()));
    int highX = std::clamp(highCentre - _tierHigh->width() / 2, 0, std::max(0, width - _tierHigh->width()));
    if (!same && lowX + _tierLow->width() + 6 > highX) {
        // Keeps a gap of 6 by moving the lower label left by half of what is lacking and placing
        // the upper one after it. With labels 40 wide at 100 and 120, the overlap is 100 + 40 + 6
        // - 120 = 26, so they move to 87 and 133. The row's edges still limit both.
        const int overlap = lowX + _tierLow->width() + 6 - highX;
        lowX = std::max(0, lowX - (overlap + 1) / 2);
        highX = std::min(std::max(0, width - _tierHigh->width()), lowX + _tierLow->width() + 6);
    }
    _tierLow->move(lowX, 0);
    _tierHigh->move(highX, 0);
}

bool ScheduleOrderDialog::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == _tierThumbs || watched == _tierSlider) && event->type() == QEvent::Resize)
        _placeTierLabels();
    // In a narrow dialog the window's two buttons stack, without the arrow.
    if (watched == _windowBox && event->type() == QEvent::Resize) {
        const QMargins margins = qobject_cast<TintedBox*>(_windowBox)->body()->contentsMargins();
        // The width needed for one line: margins, both buttons, the arrow and two gaps. With side
        // margins of 14, an arrow of 20 and gaps of 8 that is 64 plus the buttons, so two of 120
        // need 304. The buttons' size hints are used because their current widths follow the
        // layout. Stacking changes the box's height but not this comparison, so the resize it
        // causes gives the same answer.
        const int sideBySideWidth = margins.left() + margins.right() + _windowStart->sizeHint().width() +
                                    _windowArrow->width() + _windowEnd->sizeHint().width() + 2 * _windowRow->spacing();
        const bool sideBySide = _windowBox->width() >= sideBySideWidth;
        _windowRow->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        _windowArrow->setVisible(sideBySide);
    }
    // The filter just watches: the event goes on to the widget as usual.
    return QWidget::eventFilter(watched, event);
}

void ScheduleOrderDialog::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The tier badge has its colour written into its style sheet as a fixed value, so it does not
    // follow a new palette by itself and must be styled again.
    if (event->type() == QEvent::PaletteChange)
        _restyle();
}

void ScheduleOrderDialog::_restyle() {
    const AppThemeConfig& theme = ThemeColors::current();
    _tierBadge->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold; font-size: 14px;").arg(theme.readable(theme.primary).name()));
}

void ScheduleOrderDialog::_openDatePicker() {
    // The answer comes later through finished(), so the pointer is checked before use. A cancelled
    // picker carries no date, and the draft then keeps the one it had.
    QPointer<ScheduleOrderDialog> self(this);
    ScheduleDatePicker* picker =
        ScheduleDatePicker::open(this, _draft.date, firstSelectableDate(), lastSelectableDate());
    connect(picker, &OverlayPanel::finished, this, [self](const QVariant& result) {
        if (self && result.canConvert<QDate>() && result.toDate().isValid())
            self->setDate(result.toDate());
    });
}

// 0: the time of day, 1: the window's start, 2: its end.
void ScheduleOrderDialog::_openTimePicker(int which) {
    const QTime current = which == 1 ? _draft.windowStart : which == 2 ? _draft.windowEnd : _draft.timeOfDay;
    const QString title = which == 1   ? QStringLiteral("Window Start")
                          : which == 2 ? QStringLiteral("Window End")
                                       : QStringLiteral("Select Time");
    QPointer<ScheduleOrderDialog> self(this);
    ScheduleTimePicker* picker = ScheduleTimePicker::open(this, title, current);
    // The number is captured by value, so the answer goes to the time this picker was opened for.
    // A result without a valid time is dropped.
    connect(picker, &OverlayPanel::finished, this, [self, which](const QVariant& result) {
        if (!self || !result.canConvert<QTime>() || !result.toTime().isValid())
            return;
        const QTime time = result.toTime();
        if (which == 1)
            self->setWindowStart(time);
        else if (which == 2)
            self->setWindowEnd(time);
        else
            self->setTimeOfDay(time);
    });
}

void ScheduleOrderDialog::_close(const QVariant& result) {
    // Walks up to the nearest DraggableDialog and closes it with the result: true after saving, an
    // empty value on Cancel. When the form sits in no such dialog, nothing happens.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget())
        if (auto* dialog = qobject_cast<DraggableDialog*>(widget)) {
            dialog->done(result);
            return;
        }
}

void ScheduleOrderDialog::cancel() { _close({}); }

void ScheduleOrderDialog::save() {
    // Checked before anything is built, so the user is told what is lacking and the dialog stays
    // open with the other choices kept. buildRule() makes the same test and returns no rule in
    // that case.
    if (_draft.lacksDirective()) {
        FloatingNotice::show(this, QStringLiteral("Please select an order to schedule."), 4000);
        return;
    }
    // One reading of the clock serves both the rule and the notice, so the wording of the next
    // trigger is measured from the moment the rule was made for.
    const QDateTime now = _services->clock()->now();
    const std::optional<ScheduledOrderRule> rule = _draft.buildRule(now, randomSource);
    if (!rule)
        return;
    _services->schedule()->addRule(*rule);
    // Fetched before closing, because the notice has to appear after the dialog is gone and so
    // cannot be shown on the form itself. The guarded pointer covers the case that the window goes
    // away too.
    QPointer<QWidget> window(this->window());
    const QString notice = ScheduleDraft::savedNotice(*rule, now);
    _close(true);
    if (window)
        FloatingNotice::show(window, notice);
}
