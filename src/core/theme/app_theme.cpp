#include "core/theme/app_theme.h"

#include "core/theme/contrast.h"

#include <QHash>
#include <QStringList>

namespace {

// The presets' value names, in enumeration order; stored as they are.
constexpr const char* kPresetNames[] = {
    "obsidianCyberpunk", "minimalistNoir", "velvetCrimson", "slateTerminal", "discreetLight",
};

AppThemeConfig makeConfig(AppThemePreset preset, const char* name, QRgb primary, QRgb secondary, QRgb background,
                          QRgb surface, QRgb border, QRgb textPrimary, QRgb textSecondary, QRgb success, QRgb warning,
                          QRgb danger, bool isDark) {
    AppThemeConfig config;
    config.preset = preset;
    config.name = QString::fromUtf8(name);
    config.primary = QColor::fromRgb(primary);
    config.secondary = QColor::fromRgb(secondary);
    config.background = QColor::fromRgb(background);
    config.surface = QColor::fromRgb(surface);
    config.border = QColor::fromRgb(border);
    config.textPrimary = QColor::fromRgb(textPrimary);
    config.textSecondary = QColor::fromRgb(textSecondary);
    config.success = QColor::fromRgb(success);
    config.warning = QColor::fromRgb(warning);
    config.danger = QColor::fromRgb(danger);
    config.isDark = isDark;
    return config;
}

// ---------------------------------------------------------------------------
// Colour helpers

QColor withOpacity(const QColor& colour, qreal opacity) {
    QColor result = colour;
    result.setAlpha(qRound(opacity * 255.0));
    return result;
}

// Style-sheet form of a colour: #rrggbb when opaque, else rgba(r, g, b, a) with
// alpha 0..255. The parser takes an alpha of 1 or less as a fraction of one, so
// alpha 1 would come out opaque: it is written as 2, and alpha 0 as transparent.
QString css(const QColor& colour) {
    if (colour.alpha() == 255)
        return colour.name(QColor::HexRgb);
    if (colour.alpha() == 0)
        return QStringLiteral("transparent");
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(qMax(2, colour.alpha()));
}

// Hover feedback for a filled control. A colour that is already nearly white
// cannot get lighter, so it darkens a little instead.
QColor hoverShade(const QColor& colour) { return colour.lightness() > 225 ? colour.darker(108) : colour.lighter(115); }

QColor pressedShade(const QColor& colour) { return colour.darker(112); }

QString rule(const QString& selector, const QStringList& declarations) {
    QString text = selector + QStringLiteral(" {\n");
    for (const QString& declaration : declarations)
        text += QStringLiteral("    ") + declaration + QStringLiteral(";\n");
    text += QStringLiteral("}\n");
    return text;
}

QString decl(const char* property, const QString& value) {
    return QString::fromLatin1(property) + QStringLiteral(": ") + value;
}

QString decl(const char* property, const QColor& colour) { return decl(property, css(colour)); }

QString decl(const char* property, const char* value) { return decl(property, QString::fromLatin1(value)); }

QString borderDecl(const char* property, int width, const QColor& colour) {
    return decl(property, QStringLiteral("%1px solid %2").arg(width).arg(css(colour)));
}

// ---------------------------------------------------------------------------
// Palette

QPalette buildPalette(const AppThemeConfig& c) {
    QPalette p;
    p.setColor(QPalette::Window, c.background);
    p.setColor(QPalette::WindowText, c.textPrimary);
    p.setColor(QPalette::Base, c.surface);
    p.setColor(QPalette::AlternateBase, c.border);
    p.setColor(QPalette::Text, c.textPrimary);
    p.setColor(QPalette::Button, c.surface);
    p.setColor(QPalette::ButtonText, c.textPrimary);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary());
    p.setColor(QPalette::PlaceholderText, withOpacity(c.textSecondary, 0.5));
    p.setColor(QPalette::ToolTipBase, c.surface);
    p.setColor(QPalette::ToolTipText, c.textPrimary);
    p.setColor(QPalette::Link, c.readable(c.primary));
    p.setColor(QPalette::LinkVisited, c.secondary);
    p.setColor(QPalette::BrightText, c.danger);
    p.setColor(QPalette::Light, c.border.lighter(150));
    p.setColor(QPalette::Midlight, c.border.lighter(125));
    p.setColor(QPalette::Mid, c.border);
    p.setColor(QPalette::Dark, c.background.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);

    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText, QPalette::ToolTipText})
        p.setColor(QPalette::Disabled, role, c.textSecondary);
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.border);
    return p;
}

// ---------------------------------------------------------------------------
// Style sheet, one section per kind of control

QString buttonRules(const AppThemeConfig& c) {
    const QColor onDanger = c.onDanger();
    const QColor primaryText = c.readable(c.primary);
    QString s;
    // The raised button; variants below override what differs.
    s += rule(QStringLiteral("QPushButton"),
              {decl("background-color", c.primary), decl("color", c.onPrimary()), decl("border", "none"),
               decl("border-radius", "12px"), decl("padding", "14px 20px"), decl("font-size", "15px"),
               decl("font-weight", "bold"), decl("letter-spacing", "0.5px")});
    s += rule(QStringLiteral("QPushButton:hover"), {decl("background-color", hoverShade(c.primary))});
    s += rule(QStringLiteral("QPushButton:pressed"), {decl("background-color", pressedShade(c.primary))});
    s += rule(QStringLiteral("QPushButton:disabled"),
              {decl("background-color", c.border), decl("color", c.textSecondary)});

    s += rule(QStringLiteral("QPushButton[variant=\"text\"]"),
              {decl("background-color", "transparent"), decl("color", primaryText), decl("padding", "8px 12px")});
    // The last text button of a section's heading ends its text where the cards below end.
    s += rule(QStringLiteral("QPushButton[variant=\"text\"][flushEnd=\"true\"]"), {decl("padding-right", "0px")});
    s += rule(QStringLiteral("QPushButton[variant=\"text\"]:hover"),
              {decl("background-color", withOpacity(c.primary, 0.1))});
    s += rule(QStringLiteral("QPushButton[variant=\"text\"]:pressed"),
              {decl("background-color", withOpacity(c.primary, 0.2))});
    s += rule(QStringLiteral("QPushButton[variant=\"text\"]:disabled"),
              {decl("background-color", "transparent"), decl("color", c.textSecondary)});

    // The 1px outline takes its width from the padding, so all variants keep one size.
    s += rule(QStringLiteral("QPushButton[variant=\"outlined\"]"),
              {decl("background-color", "transparent"), decl("color", primaryText), borderDecl("border", 1, c.primary),
               decl("padding", "13px 19px")});
    s += rule(QStringLiteral("QPushButton[variant=\"outlined\"]:hover"),
              {decl("background-color", withOpacity(c.primary, 0.1))});
    s += rule(QStringLiteral("QPushButton[variant=\"outlined\"]:pressed"),
              {decl("background-color", withOpacity(c.primary, 0.2))});
    s += rule(
        QStringLiteral("QPushButton[variant=\"outlined\"]:disabled"),
        {decl("background-color", "transparent"), decl("color", c.textSecondary), borderDecl("border", 1, c.border)});

    s += rule(QStringLiteral("QPushButton[variant=\"danger\"]"),
              {decl("background-color", c.danger), decl("color", onDanger)});
    s +=
        rule(QStringLiteral("QPushButton[variant=\"danger\"]:hover"), {decl("background-color", hoverShade(c.danger))});
    s += rule(QStringLiteral("QPushButton[variant=\"danger\"]:pressed"),
              {decl("background-color", pressedShade(c.danger))});
    s += rule(QStringLiteral("QPushButton[variant=\"danger\"]:disabled"),
              {decl("background-color", c.border), decl("color", c.textSecondary)});

    s += rule(QStringLiteral("QPushButton[variant=\"tonal\"]"),
              {decl("background-color", c.surface), decl("color", c.textPrimary), borderDecl("border", 1, c.border),
               decl("padding", "13px 19px")});
    s += rule(QStringLiteral("QPushButton[variant=\"tonal\"]:hover"), {decl("background-color", c.border)});
    s += rule(QStringLiteral("QPushButton[variant=\"tonal\"]:pressed"),
              {decl("background-color", pressedShade(c.border))});
    s += rule(QStringLiteral("QPushButton[variant=\"tonal\"]:disabled"),
              {decl("background-color", c.surface), decl("color", c.textSecondary)});
    return s;
}

QString toolButtonRules(const AppThemeConfig& c) {
    QString s;
    s += rule(QStringLiteral("QToolButton"),
              {decl("background-color", "transparent"), decl("color", c.textPrimary), decl("border", "none"),
               decl("border-radius", "8px"), decl("padding", "6px")});
    s += rule(QStringLiteral("QToolButton:hover"), {decl("background-color", withOpacity(c.textPrimary, 0.1))});
    s += rule(QStringLiteral("QToolButton:pressed"), {decl("background-color", withOpacity(c.textPrimary, 0.2))});
    s += rule(QStringLiteral("QToolButton:checked"), {decl("background-color", withOpacity(c.primary, 0.2))});
    s += rule(QStringLiteral("QToolButton:disabled"), {decl("color", c.textSecondary)});
    // A tool button takes the focus from the keyboard only: its outline is the focus mark,
    // in the text colour, and the padding gives its width back so the icon does not move.
    s += rule(QStringLiteral("QToolButton:focus"), {borderDecl("border", 2, c.textPrimary), decl("padding", "4px")});
    return s;
}

QString labelRules(const AppThemeConfig& c) {
    QString s;
    s += rule(QStringLiteral("QLabel[role=\"title\"]"), {decl("color", c.textPrimary), decl("font-size", "20px"),
                                                         decl("font-weight", "bold"), decl("letter-spacing", "0.5px")});
    s += rule(QStringLiteral("QLabel[role=\"heading\"]"),
              {decl("color", c.textPrimary), decl("font-size", "16px"), decl("font-weight", "bold")});
    const QColor secondaryText = c.readable(c.textSecondary);
    s += rule(QStringLiteral("QLabel[role=\"secondary\"]"), {decl("color", secondaryText)});
    s += rule(QStringLiteral("QLabel[role=\"caption\"]"), {decl("color", secondaryText), decl("font-size", "12px")});
    s += rule(QStringLiteral("QLabel[role=\"danger\"]"), {decl("color", c.readable(c.danger))});
    s += rule(
        QStringLiteral("QLabel[role=\"mono\"]"),
        {decl("font-family", "\"Cascadia Mono\", Consolas, \"DejaVu Sans Mono\", \"Liberation Mono\", monospace")});
    return s;
}

QString surfaceRules(const AppThemeConfig& c) {
    QString s;
    s += rule(QStringLiteral("Card"),
              {decl("background-color", c.surface), borderDecl("border", 1, withOpacity(c.border, 0.4)),
               decl("border-radius", "16px")});
    s += rule(QStringLiteral("OverlayPanel"),
              {decl("background-color", c.surface), borderDecl("border", 1, c.border), decl("border-radius", "20px")});
    // The notice is drawn inverted, so it stands out from whatever lies beneath it.
    s += rule(QStringLiteral("FloatingNotice"),
              {decl("background-color", c.textPrimary), decl("color", c.background), decl("border", "none"),
               decl("border-radius", "12px"), decl("padding", "12px 16px")});
    // Style sheets do not hand colours down to children, so the notice's text says it again.
    s += rule(QStringLiteral("FloatingNotice QLabel"),
              {decl("background-color", "transparent"), decl("color", c.background)});
    return s;
}

// A small solid triangle made of borders alone, so arrows take the theme's
// colour without an image per theme. `pointingSide` carries the colour:
// "border-top" points down, "border-bottom" points up. The two flanking
// borders must not be fully transparent: the border painter lets a side next
// to a transparent one run square, which would draw a bar instead of a
// triangle; an all but invisible alpha keeps the slanted joins.
QStringList arrowDeclarations(const char* pointingSide, const QColor& colour) {
    const QString flank = QStringLiteral("5px solid ") + css(QColor(0, 0, 0, 2));
    return {decl("width", "0px"),          decl("height", "0px"),
            decl("image", "none"),         decl("border-left", flank),
            decl("border-right", flank),   decl("border-top", "none"),
            decl("border-bottom", "none"), borderDecl(pointingSide, 5, colour)};
}

QString fieldRules(const AppThemeConfig& c) {
    const QString fields = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox");
    QString s;
    // No text colour here: a style-sheet colour would also replace the placeholder colour
    // (with half of itself), and the palette already gives text, disabled text and hints.
    s += rule(fields, {decl("background-color", withOpacity(c.border, 0.3)), borderDecl("border", 1, c.fieldOutline()),
                       decl("border-radius", "12px"), decl("selection-background-color", c.primary),
                       decl("selection-color", c.onPrimary())});
    // Room on the right for the drop-down and the step buttons.
    s += rule(QStringLiteral("QLineEdit"), {decl("padding", "14px 16px")});
    s += rule(QStringLiteral("QComboBox"), {decl("padding", "14px 36px 14px 16px")});
    s += rule(QStringLiteral("QPlainTextEdit, QTextEdit"), {decl("padding", "10px 12px")});
    s += rule(QStringLiteral("QSpinBox, QDoubleSpinBox"), {decl("padding", "8px 30px 8px 12px")});
    // The focused outline is one pixel wider; the padding gives that pixel back so the text does not move.
    s += rule(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, "
                             "QDoubleSpinBox:focus, QComboBox:focus"),
              {borderDecl("border", 2, c.primary)});
    s += rule(QStringLiteral("QLineEdit:focus"), {decl("padding", "13px 15px")});
    s += rule(QStringLiteral("QComboBox:focus"), {decl("padding", "13px 35px 13px 15px")});
    s += rule(QStringLiteral("QPlainTextEdit:focus, QTextEdit:focus"), {decl("padding", "9px 11px")});
    s += rule(QStringLiteral("QSpinBox:focus, QDoubleSpinBox:focus"), {decl("padding", "7px 29px 7px 11px")});

    s += rule(QStringLiteral("QComboBox::drop-down"),
              {decl("subcontrol-origin", "padding"), decl("subcontrol-position", "center right"), decl("width", "32px"),
               decl("border", "none")});
    s += rule(QStringLiteral("QComboBox::down-arrow"), arrowDeclarations("border-top", c.textSecondary));

    s += rule(
        QStringLiteral("QSpinBox::up-button, QDoubleSpinBox::up-button"),
        {decl("subcontrol-origin", "border"), decl("subcontrol-position", "top right"), decl("width", "28px"),
         decl("border", "none"), decl("background-color", "transparent"), decl("border-top-right-radius", "12px")});
    s += rule(
        QStringLiteral("QSpinBox::down-button, QDoubleSpinBox::down-button"),
        {decl("subcontrol-origin", "border"), decl("subcontrol-position", "bottom right"), decl("width", "28px"),
         decl("border", "none"), decl("background-color", "transparent"), decl("border-bottom-right-radius", "12px")});
    s += rule(QStringLiteral("QSpinBox::up-button:hover, QSpinBox::down-button:hover, "
                             "QDoubleSpinBox::up-button:hover, QDoubleSpinBox::down-button:hover"),
              {decl("background-color", withOpacity(c.textPrimary, 0.1))});
    s += rule(QStringLiteral("QSpinBox::up-arrow, QDoubleSpinBox::up-arrow"),
              arrowDeclarations("border-bottom", c.textSecondary));
    s += rule(QStringLiteral("QSpinBox::down-arrow, QDoubleSpinBox::down-arrow"),
              arrowDeclarations("border-top", c.textSecondary));
    s += rule(QStringLiteral("QSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off, "
                             "QDoubleSpinBox::up-arrow:disabled, QDoubleSpinBox::up-arrow:off"),
              {borderDecl("border-bottom", 5, withOpacity(c.textSecondary, 0.35))});
    s += rule(QStringLiteral("QSpinBox::down-arrow:disabled, QSpinBox::down-arrow:off, "
                             "QDoubleSpinBox::down-arrow:disabled, QDoubleSpinBox::down-arrow:off"),
              {borderDecl("border-top", 5, withOpacity(c.textSecondary, 0.35))});

    s += rule(QStringLiteral("QComboBox QAbstractItemView"),
              {decl("background-color", c.surface), decl("color", c.textPrimary), borderDecl("border", 1, c.border),
               decl("selection-background-color", withOpacity(c.primary, 0.2)), decl("selection-color", c.textPrimary),
               decl("outline", "0")});
    return s;
}

QString chromeRules(const AppThemeConfig& c) {
    QString s;
    s += rule(QStringLiteral("QWidget#titleBar"), {decl("background-color", c.background)});
    // The divider sits on the edge that faces the content: right of the rail, above the bar.
    s += rule(QStringLiteral("NavBar"), {decl("background-color", c.surface), borderDecl("border-right", 1, c.border)});
    s += rule(QStringLiteral("NavBar[mode=\"bar\"]"),
              {decl("border-right", "none"), borderDecl("border-top", 1, c.border)});
    s += rule(QStringLiteral("QToolTip"), {decl("background-color", c.surface), decl("color", c.textPrimary),
                                           borderDecl("border", 1, c.border), decl("padding", "6px 8px")});
    s += rule(QStringLiteral("QMenu"), {decl("background-color", c.surface), decl("color", c.textPrimary),
                                        borderDecl("border", 1, c.border), decl("padding", "4px")});
    s += rule(QStringLiteral("QMenu::item"), {decl("padding", "8px 16px"), decl("border-radius", "6px")});
    s += rule(QStringLiteral("QMenu::item:selected"), {decl("background-color", withOpacity(c.primary, 0.2))});
    s += rule(QStringLiteral("QMenu::item:disabled"), {decl("color", c.textSecondary)});
    // A horizontal line (QFrame::HLine) is a quiet hairline in the border colour, not the style's bright bevel.
    s += rule(QStringLiteral("QFrame[frameShape=\"4\"]"),
              {decl("border", "none"), decl("background-color", withOpacity(c.border, 0.6)), decl("min-height", "1px"),
               decl("max-height", "1px")});
    // Tabs are words underlined in the primary colour when chosen, not boxes.
    s += rule(QStringLiteral("QTabBar::tab"),
              {decl("background-color", "transparent"), decl("border", "none"),
               borderDecl("border-bottom", 2, withOpacity(c.border, 0.5)), decl("padding", "12px 16px"),
               decl("color", c.textSecondary), decl("font-weight", "bold")});
    s += rule(QStringLiteral("QTabBar::tab:selected"),
              {decl("color", c.readable(c.primary)), borderDecl("border-bottom", 2, c.primary)});
    s += rule(QStringLiteral("QTabBar::tab:hover:!selected"), {decl("color", c.textPrimary)});
    s += rule(QStringLiteral("QTabWidget::pane"), {decl("border", "none")});
    s += rule(QStringLiteral("QMenu::separator"),
              {decl("height", "1px"), decl("background-color", c.border), decl("margin", "4px 8px")});
    return s;
}

QString scrollRules(const AppThemeConfig& c) {
    QString s;
    s += rule(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"),
              {decl("background-color", "transparent"), decl("border", "none")});
    s += rule(QStringLiteral("QScrollBar:vertical"),
              {decl("background-color", "transparent"), decl("width", "10px"), decl("margin", "2px")});
    s += rule(QStringLiteral("QScrollBar:horizontal"),
              {decl("background-color", "transparent"), decl("height", "10px"), decl("margin", "2px")});
    s += rule(QStringLiteral("QScrollBar::handle"), {decl("background-color", c.border), decl("border-radius", "3px")});
    s += rule(QStringLiteral("QScrollBar::handle:hover, QScrollBar::handle:pressed"),
              {decl("background-color", c.textSecondary)});
    s += rule(QStringLiteral("QScrollBar::handle:vertical"), {decl("min-height", "32px")});
    s += rule(QStringLiteral("QScrollBar::handle:horizontal"), {decl("min-width", "32px")});
    s += rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"),
              {decl("width", "0px"), decl("height", "0px"), decl("border", "none"), decl("background", "none")});
    s += rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"), {decl("background", "none")});
    return s;
}

QString buildStyleSheet(const AppThemeConfig& c) {
    const QStringList sections = {
        buttonRules(c), toolButtonRules(c), labelRules(c),  surfaceRules(c),
        fieldRules(c),  chromeRules(c),     scrollRules(c),
    };
    return sections.join(QLatin1Char('\n'));
}

}  // namespace

QString appThemePresetName(AppThemePreset preset) {
    const auto index = static_cast<std::size_t>(preset);
    if (index >= std::size(kPresetNames))
        return QString::fromLatin1(kPresetNames[0]);
    return QString::fromLatin1(kPresetNames[index]);
}

std::optional<AppThemePreset> appThemePresetFromName(const QString& name) {
    for (std::size_t i = 0; i < std::size(kPresetNames); ++i)
        if (name == QLatin1String(kPresetNames[i]))
            return static_cast<AppThemePreset>(i);
    return std::nullopt;
}

namespace {

// The largest tint of its own colour that text is drawn on (a chip's fill, a pressed text button).
constexpr qreal kOwnTint = 0.2;
// The strongest tint of the border colour a panel on a card is filled with.
constexpr qreal kPanelTint = 0.5;

// `preferred` on `fill` when it reads there, else black or white, whichever does.
QColor textOnFill(const QColor& preferred, const QColor& fill) {
    return Contrast::ratio(preferred, fill) >= Contrast::kText ? preferred : Contrast::textOn(fill);
}

}  // namespace

QColor AppThemeConfig::onPrimary() const { return textOnFill(isDark ? QColor(Qt::black) : QColor(Qt::white), primary); }

QColor AppThemeConfig::onDanger() const { return textOnFill(QColor(Qt::white), danger); }

namespace {

// One question to AppThemeConfig::readable: the colour (as given, its spec
// included) and the theme colours it is judged against.
struct ReadableQuestion {
    int spec;
    quint64 colour;
    quint64 surface;
    quint64 background;
    quint64 border;
    bool operator==(const ReadableQuestion&) const = default;
};

size_t qHash(const ReadableQuestion& question, size_t seed = 0) {
    return qHashMulti(seed, question.spec, question.colour, question.surface, question.background, question.border);
}

// Its answer: the colour itself, or the 8-bit shade found for it.
struct ReadableAnswer {
    bool readsAsIs;
    QRgb shade;
};

}  // namespace

QColor AppThemeConfig::readable(const QColor& colour) const {
    // Every tone line, chip and tier colour of every card asks, with the same
    // few colours of the theme: the search for a shade (a contrast ratio per
    // step, each a few powers) runs once per colour and theme, not per card.
    static thread_local QHash<ReadableQuestion, ReadableAnswer> answers;
    const ReadableQuestion question{int(colour.spec()), quint64(colour.rgba64()), quint64(surface.rgba64()),
                                    quint64(background.rgba64()), quint64(border.rgba64())};
    if (const auto known = answers.constFind(question); known != answers.cend())
        return known->readsAsIs ? colour : QColor::fromRgba(known->shade);
    // The page, a card, and a quiet panel on a card (tinted with the border colour).
    const QColor found =
        Contrast::readableOn(colour, {surface, background, Contrast::over(surface, border, kPanelTint)}, kOwnTint);
    // Colours come from the presets, the accents and a user's picks: few,
    // but nothing bounds them, so the memory is dropped once it grows.
    if (answers.size() >= 1024)
        answers.clear();
    answers.insert(question, ReadableAnswer{found == colour, found.rgba()});
    return found;
}

QColor AppThemeConfig::fieldOutline() const {
    // The border tone as the field drew it (half over a card), made opaque and
    // deepened until it stands out from what lies around the field.
    return Contrast::readableOn(Contrast::over(surface, border, 0.5), {surface, background}, 0.0, Contrast::kControl);
}

AppThemeConfig AppThemeConfig::withPrimary(const QColor& colour) const {
    AppThemeConfig copy = *this;
    copy.primary = colour;
    return copy;
}

ThemeData AppThemeConfig::toThemeData() const {
    ThemeData data;
    data.config = *this;
    data.palette = buildPalette(*this);
    data.styleSheet = buildStyleSheet(*this);
    return data;
}

namespace AppThemes {

const QList<AppThemeConfig>& all() {
    using P = AppThemePreset;
    static const QList<AppThemeConfig> presets = {
        makeConfig(P::obsidianCyberpunk, "Obsidian Cyberpunk", 0x00F0FF, 0xBD00FF, 0x0D0E15, 0x161926, 0x262C40,
                   0xF1F5F9, 0x94A3B8, 0x00FF9D, 0xFFB800, 0xFF2A6D, true),
        makeConfig(P::minimalistNoir, "Minimalist Noir", 0xFFFFFF, 0xA1A1AA, 0x09090B, 0x18181B, 0x27272A, 0xFAFAFA,
                   0xA1A1AA, 0x22C55E, 0xEAB308, 0xEF4444, true),
        makeConfig(P::velvetCrimson, "Velvet Crimson", 0xE11D48, 0xFB7185, 0x14080E, 0x220F18, 0x381A27, 0xFFF1F2,
                   0xFDA4AF, 0x10B981, 0xF59E0B, 0xBE123C, true),
        makeConfig(P::slateTerminal, "Slate Terminal", 0x38BDF8, 0x34D399, 0x0F172A, 0x1E293B, 0x334155, 0xF8FAFC,
                   0x94A3B8, 0x10B981, 0xFBBF24, 0xF87171, true),
        makeConfig(P::discreetLight, "Discreet Clean", 0x2563EB, 0x475569, 0xF8FAFC, 0xFFFFFF, 0xE2E8F0, 0x0F172A,
                   0x64748B, 0x16A34A, 0xD97706, 0xDC2626, false),
    };
    return presets;
}

AppThemeConfig getByPreset(AppThemePreset preset) {
    for (const AppThemeConfig& config : all())
        if (config.preset == preset)
            return config;
    return all().first();
}

}  // namespace AppThemes
