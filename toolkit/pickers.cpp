/*
 * Builds the contents of a date dialog and a time dialog, and the two coroutines that show them
 * and wait for an answer. pickDate and pickTime hand a new content widget to the window's layer
 * manager and suspend. The content closes its layer with a QDate or QTime on OK and with an empty
 * result on Cancel, and the coroutine turns whatever is not of the expected type into none. Texts
 * and figures follow the locale in the options. Where 0-9 is asked for, the date side rewrites
 * finished text digit by digit, while the time fields switch to the C locale.
 */
#include "toolkit/pickers.h"

#include "toolkit/controls.h"
#include "toolkit/glyphs.h"
#include "toolkit/layers.h"
#include "toolkit/theme.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace toolkit {

namespace {

// Two-digit fields in the locale's own digits.
class TwoDigitSpinBox final : public QSpinBox
{
public:
    explicit TwoDigitSpinBox(QWidget* parent) : QSpinBox(parent) {}

protected:
    // Pads with the locale's own zero, so 7 shows as 07 in that script. Lengths are measured in
    // zeros because zeroDigit() is a string: a digit that takes two QChars needs four for two
    // places.
    QString textFromValue(int value) const override
    {
        QString text = locale().toString(value);
        const QString zero = locale().zeroDigit();
        while (text.size() < 2 * zero.size())
            text.prepend(zero);
        return text;
    }
};

// The text with every decimal digit of any script as its digit 0-9.
QString asciiDigits(QString text)
{
    for (QChar& c : text) {
        // Digits already in 0-9 are skipped. An Arabic-Indic three (U+0663) has digit value 3 and
        // becomes u'0' + 3, and everything that is not a digit stays as it is.
        if (c.category() == QChar::Number_DecimalDigit && c.unicode() > 0x7f)
            c = QChar(u'0' + c.digitValue());
    }
    return text;
}

// The locale's long date with the short names: a run of four "d" (the weekday) or four "M" (the month) becomes
// three. A weekday written against the date's words with nothing between them ("2026年3月10日火曜日") keeps its
// whole name, which its short one would not read as. Quoted words stay as written.
QString shortNames(const QString& longPattern)
{
    // Works through the pattern one run of equal characters at a time: "dddd, MMMM d, yyyy"
    // becomes "ddd, MMM d, yyyy".
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < longPattern.size();) {
        const QChar c = longPattern.at(i);
        if (c == QLatin1Char('\'')) {
            // A doubled quote, which stands for a literal one, flips the flag twice and so leaves
            // the state as it was.
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < longPattern.size() && longPattern.at(i + run) == c)
            ++run;
        // Only a run of exactly four is a full name; "d", "dd" and "yyyy" are copied at their own
        // length.
        bool named = !quoted && run == 4 && (c == QLatin1Char('d') || c == QLatin1Char('M'));
        if (named && c == QLatin1Char('d')) {
            // In "yyyy年M月d日dddd" the character before the weekday, 日, counts as a letter, so all
            // four "d" stay. The test is for the weekday alone; a month is shortened whatever
            // stands beside it.
            const bool letterBefore = i > 0 && longPattern.at(i - 1).isLetter();
            const bool letterAfter = i + run < longPattern.size() && longPattern.at(i + run).isLetter();
            named = !letterBefore && !letterAfter;
        }
        out += QString(named ? 3 : run, c);
        i += run;
    }
    return out;
}

QDialogButtonBox* okCancel(QWidget* parent)
{
    // Qt's own button texts come translated with the toolkit's catalogue.
    return new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent);
}

} // namespace

// --- CalendarView -------------------------------------------------------------------------------------

CalendarView::CalendarView(QWidget* parent) : QCalendarWidget(parent)
{
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    setGridVisible(false);
    // The arrows are found by the object names Qt gives them inside its calendar; if a name is not
    // found, that button keeps Qt's icon.
    if (auto* prev = findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        prev->setIcon(glyph(Glyph::ChevronLeft));
    if (auto* next = findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(glyph(Glyph::ChevronRight));
    followTheme();
    setMinimumSize(300, 300);
    // The days sit on the dialog's own surface, with no box or selection square of the view behind them.
    QPalette clear = palette();
    // Highlight is cleared too because paintCell draws the selection itself; a coloured one would
    // show as a square behind the circle.
    for (auto role : {QPalette::Base, QPalette::AlternateBase, QPalette::Highlight, QPalette::Window})
        clear.setColor(role, Qt::transparent);
    setPalette(clear);
}

// A palette or style change is the cue to take the theme's colours again; the base class handles
// the event first.
void CalendarView::changeEvent(QEvent* event)
{
    QCalendarWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        followTheme();
}

void CalendarView::followTheme()
{
    // The weekdays' names and the header take their colour from text formats, which a new palette or style sheet
    // does not reach: a change of theme while the dialog shows would leave them in the old theme's colour.
    const QColor ink = Theme::current().colors().onSurfaceVariant;
    // Monday can speak for all weekdays since the loop below gives the seven the same colour. With
    // both colours already right, nothing is set again.
    if (headerTextFormat().foreground().color() == ink && weekdayTextFormat(Qt::Monday).foreground().color() == ink)
        return;
    QTextCharFormat weekday;
    weekday.setForeground(ink);
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        setWeekdayTextFormat(Qt::DayOfWeek(day), weekday);
    QTextCharFormat header;
    header.setForeground(ink);
    setHeaderTextFormat(header);
}

// Draws the whole cell without calling the base class, so each state a day can have must be
// handled here.
void CalendarView::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    const ColorRoles& c = Theme::current().colors();
    // Days of the neighbouring months fill the rows, quietly.
    const bool otherMonth = date.month() != monthShown() || date.year() != yearShown();
    // Both limits are themselves selectable, and an invalid limit counts as no limit.
    const bool selectable = (!minimumDate().isValid() || date >= minimumDate()) &&
                            (!maximumDate().isValid() || date <= maximumDate());
    const bool chosen = date == selectedDate();
    const bool today = date == QDate::currentDate();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The circle fits the smaller side, capped at 40, less 4 in all for a margin: a 44 by 36 cell
    // gets a diameter of 32.
    const int d = std::min({rect.width(), rect.height(), 40}) - 4;
    const QRectF circle(rect.center().x() - d / 2.0 + 0.5, rect.center().y() - d / 2.0 + 0.5, d, d);
    QColor ink = c.onSurface;
    // Chosen is tested before today, so today loses its outline for the filled circle once it is
    // the chosen day.
    if (chosen) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.primary);
        painter->drawEllipse(circle);
        ink = c.onPrimary;
    } else if (today) {
        painter->setPen(QPen(c.primary, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(circle);
        ink = c.primary;
    }
    // This comes after the today branch on purpose: today seen from a neighbouring month keeps its
    // outline but gets the quiet ink. A chosen day keeps the ink that reads on its filled circle.
    if (otherMonth && !chosen)
        ink = c.onSurfaceVariant;
    if (!selectable || (otherMonth && !chosen))
        ink.setAlphaF(0.38f);
    painter->setPen(ink);
    painter->drawText(rect, Qt::AlignCenter, dayText(date));
    // The same painter may go on to other cells, so pen, brush and render hint are put back.
    painter->restore();
}

void CalendarView::setAsciiDigits(bool ascii)
{
    if (asciiDigits_ == ascii)
        return;
    asciiDigits_ = ascii;
    // The header's year field counts in 0-9 too, and its button shows the year so, also after a turn of the page.
    if (auto* year = findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit")))
        year->setLocale(ascii ? QLocale::c() : locale());
    // Converts the text the button has at that moment, so any words around the year survive. The
    // flag is read on each call, which makes the connected lambda do nothing once 0-9 is switched
    // off.
    const auto writeYear = [this] {
        if (auto* year = findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")); year && asciiDigits_)
            year->setText(asciiDigits(year->text()));
    };
    connect(this, &QCalendarWidget::currentPageChanged, this, writeYear);
    writeYear();
    update();
}

// paintCell takes its text from here, so what this returns is what the cell shows.
QString CalendarView::dayText(QDate date) const
{
    const QString day = locale().toString(date.day());
    return asciiDigits_ ? asciiDigits(day) : day;
}

// Reads the button's text rather than working the year out, and answers an empty string when there
// is no such button.
QString CalendarView::yearText() const
{
    auto* year = findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
    return year ? year->text() : QString();
}

QString chosenDayText(QDate day, const QLocale& locale, bool ascii)
{
    // The digits are converted after formatting, so the locale's order, words and separators stay.
    // In US English 10 March 2026 comes out as "Tue, Mar 10, 2026".
    const QString text = locale.toString(day, shortNames(locale.dateFormat(QLocale::LongFormat)));
    return ascii ? asciiDigits(text) : text;
}

// --- DatePickerContent --------------------------------------------------------------------------------

DatePickerContent::DatePickerContent(const DatePickerOptions& options, QWidget* parent)
    : QWidget(parent), locale_(options.locale), asciiDigits_(options.asciiDigits), chosen_(makeLabel({}, TextStyle::Headline)),
      calendar_(new CalendarView(this)), buttons_(okCancel(this))
{
    const Metrics& m = Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m.gapM);
    if (!options.title.isEmpty())
        column->addWidget(makeLabel(options.title, TextStyle::Body, TextTone::Muted, this));
    // The label was made without a parent; adding it to the layout gives it this widget as its
    // owner.
    column->addWidget(chosen_);
    column->addWidget(calendar_, 1);
    column->addWidget(buttons_);

    // The locale goes in before the digits: setAsciiDigits rewrites the year text the header
    // already has, which must be the one for this locale.
    calendar_->setLocale(options.locale);
    calendar_->setFirstDayOfWeek(options.locale.firstDayOfWeek());
    calendar_->setAsciiDigits(options.asciiDigits);
    // The limits are set before the day is selected, so that an initial day outside them is moved
    // in: with a first day of 10 March, 5 March opens as 10 March.
    if (options.first.isValid())
        calendar_->setMinimumDate(options.first);
    if (options.last.isValid())
        calendar_->setMaximumDate(options.last);
    // The calendar keeps the day within its limits.
    calendar_->setSelectedDate(options.initial.isValid() ? options.initial : QDate::currentDate());
    // Called by hand because the signal is connected only afterwards, and it would not fire anyway
    // when the day selected is the one the calendar starts with, today.
    showChosen();
    connect(calendar_, &QCalendarWidget::selectionChanged, this, &DatePickerContent::showChosen);
    // A double click or Enter on a day takes it at once, without OK.
    connect(calendar_, &QCalendarWidget::activated, this,
            [this](QDate date) { Layer::closeWith(this, date); });
    connect(buttons_, &QDialogButtonBox::accepted, this,
            [this] { Layer::closeWith(this, calendar_->selectedDate()); });
    // The empty result is no QDate, which pickDate reports as none.
    connect(buttons_, &QDialogButtonBox::rejected, this, [this] { Layer::closeWith(this, {}); });
    calendar_->setFocus();
}

void DatePickerContent::showChosen()
{
    chosen_->setText(chosenDayText(calendar_->selectedDate(), locale_, asciiDigits_));
}

QString DatePickerContent::chosenText() const
{
    return chosen_->text();
}

// --- TimePickerContent --------------------------------------------------------------------------------

bool TimePickerContent::uses12Hours(const QLocale& locale)
{
    // Looks for the am/pm mark in the short time pattern: "h:mm AP" has an "a" in it, "HH:mm" has
    // none.
    return locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

TimePickerContent::TimePickerContent(const TimePickerOptions& options, QWidget* parent)
    : QWidget(parent), twelve_(uses12Hours(options.locale)), hour_(new TwoDigitSpinBox(this)),
      minute_(new TwoDigitSpinBox(this)), buttons_(okCancel(this))
{
    const Metrics& m = Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m.gapL);
    if (!options.title.isEmpty())
        column->addWidget(makeLabel(options.title, TextStyle::Body, TextTone::Muted, this));

    QFont big = font();
    big.setPixelSize(m.fontDisplay + 8);
    // A time is written hours first, left to right, in every language: the fields do not mirror in a
    // right-to-left layout (the half of the day does).
    auto* clock = new QWidget(this);
    clock->setLayoutDirection(Qt::LeftToRight);
    auto* grid = new QGridLayout(clock);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(m.gapS);
    grid->setVerticalSpacing(m.gapXs);
    for (QSpinBox* field : {hour_, minute_}) {
        // The fields hold figures alone: the C locale writes them in 0-9.
        field->setLocale(options.asciiDigits ? QLocale::c() : options.locale);
        field->setFont(big);
        field->setAlignment(Qt::AlignCenter);
        field->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // Stepping past an end goes round, 59 to 0 or 12 to 1, within that field alone: the
        // minutes do not carry into the hour, nor the hour into am/pm.
        field->setWrapping(true);
        field->setMinimumSize(96, 80);
    }
    hour_->setRange(twelve_ ? 1 : 0, twelve_ ? 12 : 23);
    minute_->setRange(0, 59);
    auto* colon = new QLabel(QStringLiteral(":"), clock);
    colon->setFont(big);
    grid->addWidget(hour_, 0, 0);
    grid->addWidget(colon, 0, 1);
    grid->addWidget(minute_, 0, 2);
    if (!options.hourLabel.isEmpty())
        grid->addWidget(makeLabel(options.hourLabel, TextStyle::BodySmall, TextTone::Muted, clock), 1, 0);
    if (!options.minuteLabel.isEmpty())
        grid->addWidget(makeLabel(options.minuteLabel, TextStyle::BodySmall, TextTone::Muted, clock), 1, 2);

    auto* row = new QHBoxLayout;
    row->setSpacing(m.gapS);
    row->addWidget(clock, 0, Qt::AlignTop);

    // At 10:15 this gives 11:00; at 23:40 the remainder brings 24 back to 0, so it opens at 00:00.
    const QTime initial = options.initial.isValid() ? options.initial
                                                    : QTime((QTime::currentTime().hour() + 1) % 24, 0);
    minute_->setValue(initial.minute());
    if (twelve_) {
        // A button group is exclusive by default, so checking one half unchecks the other and
        // time() needs to look at pm_ only.
        auto* group = new QButtonGroup(this);
        auto* halves = new QVBoxLayout;
        halves->setSpacing(m.gapXs);
        am_ = new Button(Button::Variant::Outlined, options.locale.amText(), this);
        pm_ = new Button(Button::Variant::Outlined, options.locale.pmText(), this);
        for (QAbstractButton* half : {am_, pm_}) {
            half->setCheckable(true);
            group->addButton(half);
            halves->addWidget(half);
        }
        row->addLayout(halves);
        // A 12-hour clock has no 0: hours 0 and 12 both show as 12, and 13 shows as 1. The checked
        // half tells them apart.
        const int h = initial.hour() % 12;
        hour_->setValue(h == 0 ? 12 : h);
        (initial.hour() < 12 ? am_ : pm_)->setChecked(true);
    } else {
        hour_->setValue(initial.hour());
    }
    column->addLayout(row);
    column->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] { Layer::closeWith(this, time()); });
    connect(buttons_, &QDialogButtonBox::rejected, this, [this] { Layer::closeWith(this, {}); });
    hour_->setFocus();
}

QTime TimePickerContent::time() const
{
    // Undoes the split made in the constructor: 12 am gives 12 % 12 = 0, 12 pm gives 0 + 12 = 12
    // and 1 pm gives 13. pm_ exists only in 12-hour locales, so it must not be read outside this
    // condition.
    int hour = hour_->value();
    if (twelve_)
        hour = hour % 12 + (pm_->isChecked() ? 12 : 0);
    return QTime(hour, minute_->value());
}

// --- the dialogs --------------------------------------------------------------------------------------

QCoro::Task<std::optional<QDate>> pickDate(const QWidget* context, DatePickerOptions options)
{
    // The context is used only here, before the wait, so this function does not need it to stay
    // alive while the dialog is open.
    auto result = LayerManager::of(context)->showDialog(new DatePickerContent(options));
    const QVariant chosen = co_await std::move(result);
    // The type has to match exactly; toDate() alone would also convert other types, and would turn
    // an empty result into an invalid date instead of none.
    if (chosen.metaType() != QMetaType::fromType<QDate>())
        co_return std::nullopt;
    co_return chosen.toDate();
}

QCoro::Task<std::optional<QTime>> pickTime(const QWidget* context, TimePickerOptions options)
{
    auto result = LayerManager::of(context)->showDialog(new TimePickerContent(options));
    const QVariant chosen = co_await std::move(result);
    // Midnight is a valid QTime and passes as an answer; only a result of another type, such as
    // the empty one from Cancel, becomes none.
    if (chosen.metaType() != QMetaType::fromType<QTime>())
        co_return std::nullopt;
    co_return chosen.toTime();
}

} // namespace toolkit
