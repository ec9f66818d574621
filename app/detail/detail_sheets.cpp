/*
 * Builds the contents of the sheets opened from a meeting's page: the vibe as a column of labels,
 * and two lists whose rows are painted from a model instead of having a widget each. For the
 * thread, ThreadSheetModel answers title, time, position and whether a row is the meeting on
 * screen, and ThreadRowDelegate measures and paints from those roles. Both list models also carry
 * a ValueRole, which is what a chosen row stands for: an index for a meeting, a label for a
 * speaker. The sheet functions return widgets without a parent, so the caller has to place or own
 * them, while delegates and models belong to their list.
 */
#include "app/detail/detail_sheets.h"

#include "app/backend/meeting_record.h"
#include "app/common/icons.h"
#include "app/detail/detail_rules.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_list.h"
#include "toolkit/sheet_row_delegate.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace detail_sheets {

namespace {

QLabel* line(const QString& text, toolkit::TextStyle style, toolkit::TextTone tone = toolkit::TextTone::Normal)
{
    QLabel* label = toolkit::makeLabel(text, style, tone);
    // Long text grows downwards over more lines instead of forcing the sheet wider.
    label->setWordWrap(true);
    return label;
}

QString quoted(const QString& text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

void setItalic(QLabel* label)
{
    QFont italic = label->font();
    italic.setItalic(true);
    label->setFont(italic);
}

// One meeting of the thread: a round badge with its position, the title on one line and the start time under
// it. The badge of the meeting on screen is filled with the accent colour; the others are tinted with it.
class ThreadRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is the taller of the badge and the texts, plus gapS above and below. With a badge
    // of 32, texts of 20 + 2 + 15 = 37 and a gap of 8, the row is 37 + 16 = 53 high. paint()
    // stacks the same pieces, so a change to the fonts, the line gap or the margins has to be made
    // in both. The width is only a hint, since paint() works from the rectangle it is given.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        int texts = QFontMetrics(titleFont(option.font)).lineSpacing();
        // A meeting without a readable start time gets a shorter row, so the rows of this list can
        // differ in height.
        if (!index.data(ThreadSheetModel::TimeRole).toString().isEmpty())
            texts += kLineGap + QFontMetrics(timeFont(option.font)).height();
        return {320, std::max(badgeSize(), texts) + 2 * m.gapS};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
        const QRect row = option.rect;
        const Qt::LayoutDirection dir = option.direction;
        const bool current = index.data(ThreadSheetModel::CurrentRole).toBool();
        // The view hands the same painter on from row to row; without the matching restore() the
        // pen, brush and font set here would leak into the next one.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The meeting on screen is not lit: choosing it would go nowhere.
        if (const QColor tint = toolkit::SheetRowDelegate::wash(option); !current && tint.alpha() > 0)
            painter->fillRect(row, tint);
        const QRect inner = row.adjusted(m.gapXl, m.gapS, -m.gapXl, -m.gapS);
        const int size = badgeSize();
        // Positions are worked out left to right and then mirrored inside the row when the layout
        // runs right to left. In a row 300 wide, a badge of 32 at x = 20 moves to 300 - 20 - 32 =
        // 248.
        const QRect badge = QStyle::visualRect(
            dir, row, QRect(inner.left(), inner.top() + (inner.height() - size) / 2, size, size));
        painter->setPen(Qt::NoPen);
        painter->setBrush(current ? c.primary : toolkit::withAlpha(c.primary, 0.12));
        painter->drawEllipse(badge);
        QFont number = option.font;
        number.setWeight(QFont::Black);
        painter->setFont(number);
        painter->setPen(current ? c.onPrimary : c.primary);
        painter->drawText(badge, Qt::AlignCenter, QString::number(index.data(ThreadSheetModel::PositionRole).toInt()));

        const int textLeft = inner.left() + size + m.gapM;
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. With inner from 20
        // and 260 wide, right() is 279, and texts starting at 64 get 280 - 64 = 216 pixels.
        const QRect texts = QStyle::visualRect(dir, row, QRect(textLeft, inner.top(), inner.right() + 1 - textLeft, inner.height()));
        // visualAlignment has already turned left into right where needed. AlignAbsolute keeps
        // drawText from mirroring the result a second time.
        const Qt::Alignment leading = QStyle::visualAlignment(dir, Qt::AlignLeft | Qt::AlignVCenter) | Qt::AlignAbsolute;
        const QFont title = titleFont(option.font);
        const QFontMetrics tfm(title);
        painter->setFont(title);
        painter->setPen(c.onSurface);
        const QRect titleRect(texts.left(), texts.top(), texts.width(), tfm.lineSpacing());
        painter->drawText(titleRect, int(leading),
                          tfm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, texts.width()));
        if (const QString time = index.data(ThreadSheetModel::TimeRole).toString(); !time.isEmpty()) {
            const QFont small = timeFont(option.font);
            painter->setFont(small);
            painter->setPen(c.onSurfaceVariant);
            const QFontMetrics sfm(small);
            // bottom() is also the last pixel inside, so + 1 steps below the title before the gap
            // is added, matching the sum in sizeHint().
            painter->drawText(QRect(texts.left(), titleRect.bottom() + 1 + kLineGap, texts.width(), sfm.height()),
                              int(leading), sfm.elidedText(time, Qt::ElideRight, texts.width()));
        }
        painter->restore();
    }

private:
    // Between the title and the time.
    static constexpr int kLineGap = 2;

    // Shared by sizeHint() and paint(), so the measured row has room for the circle that is drawn.
    static int badgeSize()
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        return m.iconButtonSize - m.gapS;
    }
    // Used for measuring and for drawing alike, as is timeFont(); a weight set in only one of the
    // two places would make the measured height or the elision wrong.
    static QFont titleFont(QFont base)
    {
        base.setWeight(QFont::DemiBold);
        return base;
    }
    static QFont timeFont(const QFont& base) { return toolkit::sizedFont(base, toolkit::Theme::current().metrics().fontSmall); }
};

QIcon colouredIcon(icons::Icon which, const QColor& colour, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined until filled, and the icon does not cover the whole
    // square.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    icons::paint(&p, which, QRectF(0, 0, size, size), colour);
    return QIcon(pixmap);
}

} // namespace

// Goes from top to bottom, adding a label only for parts that have something to show, so a missing
// part leaves no empty gap. The texts are copied into the labels, so neither the vibe nor the
// localizations are needed once this returns.
QWidget* vibeSheet(const Json& vibe, const AppLocalizations& l10n)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("vibeSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapXxl);
    column->setSpacing(m.gapS);
    column->addWidget(line(l10n.meetingVibe(), toolkit::TextStyle::Headline));
    column->addWidget(line(l10n.vibeProductiveLine(meeting_record::text(vibe, "tone"), meeting_record::text(vibe, "pace")),
                           toolkit::TextStyle::BodyLarge, toolkit::TextTone::Primary));
    if (const auto oneLine = meeting_record::string(vibe, "one_line"); oneLine && !oneLine->isEmpty())
        column->addWidget(line(*oneLine, toolkit::TextStyle::Body));
    for (const QString& evidence : meeting_record::texts(vibe, "evidence")) {
        if (evidence.trimmed().isEmpty())
            continue;
        // The quotation marks are added here, around the evidence as it came; the trimming above
        // only decides whether it is blank.
        QLabel* label = line(quoted(evidence), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
        label->setProperty("role", QStringLiteral("evidence"));
        setItalic(label);
        column->addWidget(label);
    }
    if (const auto quote = meeting_record::vibeQuote(vibe)) {
        // Created without a parent: adding it to the column below makes it a child of the content
        // widget, which then deletes it.
        auto* box = new toolkit::Card(toolkit::Card::Variant::Tinted);
        box->setObjectName(QStringLiteral("vibeQuote"));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(m.gapM, m.gapM, m.gapM, m.gapM);
        QLabel* text = line(quoted(quote->text), toolkit::TextStyle::Body);
        setItalic(text);
        inner->addWidget(text);
        inner->addWidget(line(QStringLiteral("— ") + quote->by, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted));
        column->addWidget(box);
    }
    column->addSpacing(m.gapS);
    column->addWidget(line(l10n.vibeDisclaimer(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted));
    return content;
}

// The model takes its own copy of the members but keeps a reference to the localizations, which
// therefore have to outlive the sheet.
QWidget* threadSheet(const std::vector<Json>& members, const QString& currentId, const AppLocalizations& l10n)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("threadSheet"));
    auto* column = new QVBoxLayout(content);
    // No side margins: the hover tint fills a row from edge to edge, and the delegate insets the
    // badge and texts itself.
    column->setContentsMargins(0, 0, 0, toolkit::Theme::current().metrics().gapL);
    column->setSpacing(0);
    auto* list = new toolkit::SheetList;
    list->setObjectName(QStringLiteral("threadMeetings"));
    // A view does not take ownership of its delegate or its model, so both are given the list as
    // parent and go when it goes.
    list->setItemDelegate(new ThreadRowDelegate(list));
    list->setModel(new ThreadSheetModel(members, currentId, l10n, list));
    column->addWidget(list);
    return content;
}

// Walks the labels in order and leaves out `own`; when that is the only one, the model is empty.
// Without a parent the caller has to delete the model.
QAbstractItemModel* otherSpeakersModel(const Json& meeting, const QStringList& speakers, const QString& own, QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    const int size = toolkit::Theme::current().metrics().iconSize;
    // One picture per colour: a transcript can have many speakers.
    QHash<QRgb, QIcon> drawn;
    for (const QString& label : speakers) {
        if (label == own)
            continue;
        const QColor colour = detail_rules::speakerColor(label);
        // Keyed by the colour with its alpha, so labels that share a colour share one icon and the
        // drawing is done once.
        auto known = drawn.find(colour.rgba());
        if (known == drawn.end())
            known = drawn.insert(colour.rgba(), colouredIcon(icons::Icon::Person, colour, size));
        auto* item = new QStandardItem(*known, detail_rules::displayName(meeting, label));
        // The row shows a display name but answers with the label, so the choice stays exact even
        // when two labels have the same name.
        item->setData(label, toolkit::SheetList::ValueRole);
        // Standard items are editable by default, which would let a row be renamed in place.
        item->setEditable(false);
        model->appendRow(item);
    }
    return model;
}

QWidget* otherSpeakerSheet(const Json& meeting, const QStringList& speakers, const QString& own)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("otherSpeakerSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, toolkit::Theme::current().metrics().gapS);
    column->setSpacing(0);
    auto* list = new toolkit::SheetList;
    list->setObjectName(QStringLiteral("otherSpeakers"));
    // Each row is an icon with one line of text, so measuring one does for all. The thread list
    // cannot do this, as its rows may lack the time line.
    list->setUniformItemSizes(true);
    list->setModel(otherSpeakersModel(meeting, speakers, own, list));
    column->addWidget(list);
    return content;
}

} // namespace detail_sheets

// times_ is sized from members_, not from the parameter, which is already moved from by then. That
// relies on members_ being declared before times_ in the class, because members are initialized in
// declaration order.
ThreadSheetModel::ThreadSheetModel(std::vector<Json> members, const QString& currentId, const AppLocalizations& l10n,
                                   QObject* parent)
    : QAbstractListModel(parent), members_(std::move(members)), currentId_(currentId), l10n_(l10n),
      times_(members_.size())
{
}

int ThreadSheetModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so only the invalid root index reports any.
    return parent.isValid() ? 0 : int(members_.size());
}

QVariant ThreadSheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(members_.size()))
        return {};
    // A valid index never has a negative row, so the conversion to unsigned keeps its value.
    const std::size_t row = std::size_t(index.row());
    const Json& meeting = members_[row];
    switch (role) {
    case Qt::DisplayRole:
        return meeting_record::text(meeting, "title", l10n_.meetingFallbackTitle());
    case TimeRole:
        // Filled on the first request and kept. An empty wording is stored as well, so a start
        // that does not parse is not tried again at each repaint.
        if (!times_[row])
            times_[row] = detail_rules::threadRowTime(meeting, l10n_);
        return *times_[row];
    case PositionRole:
        // Counted from 1 for the badge, while ValueRole below counts from 0: the third meeting
        // shows 3 and answers 2.
        return index.row() + 1;
    case CurrentRole:
        return meeting_record::id(meeting) == currentId_;
    case toolkit::SheetList::ValueRole:
        return index.row();
    default:
        return {};
    }
}

Qt::ItemFlags ThreadSheetModel::flags(const QModelIndex& index) const
{
    // The meeting on screen is where the user already is.
    if (!index.isValid() || data(index, CurrentRole).toBool())
        return Qt::NoItemFlags;
    // Enabled but not selectable: a row can be activated, yet none stays highlighted as a
    // selection.
    return Qt::ItemIsEnabled;
}
