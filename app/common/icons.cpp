#include "app/common/icons.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QThreadPool>

namespace icons {

namespace {

// The app's own drawing of an icon, or empty for an icon of the symbolic set.
QString path(Icon which)
{
    switch (which) {
    case Icon::CloudOff:
        return QStringLiteral(":/assets/icons/cloud-off.svg");
    case Icon::Mail:
        return QStringLiteral(":/assets/icons/mail.svg");
    case Icon::Pin:
        return QStringLiteral(":/assets/icons/pin.svg");
    case Icon::Lock:
        return QStringLiteral(":/assets/icons/lock.svg");
    case Icon::Shield:
        return QStringLiteral(":/assets/icons/shield.svg");
    case Icon::DeleteForever:
        return QStringLiteral(":/assets/icons/delete-forever.svg");
    case Icon::PersonRemove:
        return QStringLiteral(":/assets/icons/person-remove.svg");
    default:
        return {};
    }
}

// The icon's freedesktop name in the symbolic set.
QString symbolicName(Icon which)
{
    switch (which) {
    case Icon::Search: return QStringLiteral("system-search");
    case Icon::Ask: return QStringLiteral("chat-message-new");
    case Icon::Tasks: return QStringLiteral("view-list-bullet");
    case Icon::Document: return QStringLiteral("x-office-document");
    case Icon::Error: return QStringLiteral("dialog-error");
    case Icon::Star: return QStringLiteral("starred");
    case Icon::Smartphone: return QStringLiteral("phone");
    case Icon::SoundWave: return QStringLiteral("audio-input-microphone");
    case Icon::AudioFile: return QStringLiteral("audio-x-generic");
    case Icon::Mic: return QStringLiteral("audio-input-microphone");
    case Icon::Person: return QStringLiteral("avatar-default");
    case Icon::Folder: return QStringLiteral("folder");
    case Icon::AllMeetings: return QStringLiteral("view-list");
    case Icon::Shared: return QStringLiteral("emblem-shared");
    case Icon::Edit: return QStringLiteral("document-edit");
    case Icon::Delete: return QStringLiteral("edit-delete");
    case Icon::LightBulb: return QStringLiteral("dialog-information");
    case Icon::Translate: return QStringLiteral("preferences-desktop-locale");
    case Icon::Teams: return QStringLiteral("system-users");
    case Icon::People: return QStringLiteral("x-office-address-book");
    case Icon::Stats: return QStringLiteral("x-office-spreadsheet");
    case Icon::Settings: return QStringLiteral("preferences-system");
    case Icon::Export: return QStringLiteral("document-save");
    case Icon::MoveToFolder: return QStringLiteral("folder");
    case Icon::Check: return QStringLiteral("object-select");
    case Icon::Close: return QStringLiteral("window-close");
    case Icon::ChevronRight: return QStringLiteral("go-next");
    case Icon::More: return QStringLiteral("view-more");
    case Icon::Add: return QStringLiteral("list-add");
    case Icon::Alarm: return QStringLiteral("alarm");
    case Icon::Bell: return QStringLiteral("preferences-system-notifications");
    case Icon::Clock: return QStringLiteral("preferences-system-time");
    case Icon::Sort: return QStringLiteral("view-sort-descending");
    case Icon::Reveal: return QStringLiteral("view-reveal");
    case Icon::Conceal: return QStringLiteral("view-conceal");
    case Icon::CheckCircle: return QStringLiteral("emblem-ok");
    case Icon::SelfCare: return QStringLiteral("face-smile");
    case Icon::PushPin: return QStringLiteral("view-pin");
    case Icon::Send: return QStringLiteral("mail-send");
    case Icon::Calendar: return QStringLiteral("x-office-calendar");
    case Icon::CalendarAdd: return QStringLiteral("appointment-new");
    case Icon::ClearDate: return QStringLiteral("edit-clear");
    case Icon::JumpTo: return QStringLiteral("go-jump");
    case Icon::OpenMeeting: return QStringLiteral("document-open");
    case Icon::Undo: return QStringLiteral("edit-undo");
    default:
        return {};
    }
}

QPixmap render(const QString& file, int size, qreal dpr)
{
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size * dpr, size * dpr));
    painter.end();
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

// Rows paint the same few icons over and over: each colour and size is drawn once.
QPixmap coloured(Icon which, const QColor& color, int size, qreal dpr)
{
    static QHash<QString, QPixmap> kept;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(int(which)).arg(color.rgba()).arg(size).arg(dpr);
    const auto hit = kept.constFind(key);
    if (hit != kept.constEnd())
        return *hit;
    QPixmap pm = icon(which).pixmap(QSize(size, size), dpr);
    if (!pm.isNull()) {
        QPainter p(&pm);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(0, 0, size, size), color);
    }
    kept.insert(key, pm);
    return pm;
}

} // namespace

QIcon icon(Icon which, toolkit::GlyphTone tone)
{
    const QString file = path(which);
    return file.isEmpty() ? toolkit::symbolicIcon(symbolicName(which), tone) : toolkit::svgIcon(file, tone);
}

void paint(QPainter* painter, Icon which, const QRectF& rect, const QColor& color)
{
    const int size = int(std::min(rect.width(), rect.height()));
    const QPixmap pm = coloured(which, color, size, painter->device()->devicePixelRatioF());
    painter->drawPixmap(QRectF(rect.x() + (rect.width() - size) / 2, rect.y() + (rect.height() - size) / 2, size, size),
                        pm, QRectF(QPointF(0, 0), pm.size()));
}

IconView::IconView(Icon which, toolkit::GlyphTone tone, int size, QWidget* parent)
    : QWidget(parent), which_(which), icon_(icon(which, tone))
{
    setFixedSize(size, size);
}

void IconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    icon_.paint(&painter, rect());
}

QPixmap logo(int size, qreal devicePixelRatio)
{
    return render(QStringLiteral(":/assets/logo.svg"), size, devicePixelRatio);
}

QPixmap googleMark(int size, qreal devicePixelRatio)
{
    return render(QStringLiteral(":/assets/google_g.svg"), size, devicePixelRatio);
}

void warmUpOffThread()
{
    // An image, not a pixmap: pixmaps belong to the window's thread.
    QThreadPool::globalInstance()->start([] {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(QStringLiteral(":/assets/logo.svg"));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, 32, 32));
    });
}

} // namespace icons
