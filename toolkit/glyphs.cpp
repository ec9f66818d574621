#include "toolkit/glyphs.h"

#include "toolkit/theme.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QSvgRenderer>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace toolkit {

namespace {

// Paths on a 24 by 24 grid, drawn as round-capped strokes.
QPainterPath pathOf(Glyph g, bool rtl)
{
    QPainterPath p;
    auto line = [&p](double x1, double y1, double x2, double y2) {
        p.moveTo(x1, y1);
        p.lineTo(x2, y2);
    };
    switch (g) {
    case Glyph::Back:
        line(19, 12, 5, 12);
        p.moveTo(11, 5);
        p.lineTo(4.5, 12);
        p.lineTo(11, 19);
        break;
    case Glyph::Close:
        line(6.5, 6.5, 17.5, 17.5);
        line(17.5, 6.5, 6.5, 17.5);
        break;
    case Glyph::Check:
        p.moveTo(5, 12.5);
        p.lineTo(9.5, 17);
        p.lineTo(19, 7.5);
        break;
    case Glyph::Add:
        line(12, 5, 12, 19);
        line(5, 12, 19, 12);
        break;
    case Glyph::MoreVert:
        for (double y : {5.5, 12.0, 18.5})
            p.addEllipse(QPointF(12, y), 0.6, 0.6);
        break;
    case Glyph::DropDown:
        p.moveTo(7.5, 10);
        p.lineTo(12, 14.5);
        p.lineTo(16.5, 10);
        break;
    case Glyph::ChevronLeft:
        p.moveTo(14.5, 6);
        p.lineTo(8.5, 12);
        p.lineTo(14.5, 18);
        break;
    case Glyph::ChevronRight:
        p.moveTo(9.5, 6);
        p.lineTo(15.5, 12);
        p.lineTo(9.5, 18);
        break;
    }
    const bool directional = g == Glyph::Back || g == Glyph::ChevronLeft || g == Glyph::ChevronRight;
    if (rtl && directional)
        p = QTransform(-1, 0, 0, 1, 24, 0).map(p);
    return p;
}

QColor colorOf(GlyphTone tone)
{
    const ColorRoles& c = Theme::current().colors();
    switch (tone) {
    case GlyphTone::OnSurface:
        return c.onSurface;
    case GlyphTone::Primary:
        return c.primary;
    case GlyphTone::OnPrimary:
        return c.onPrimary;
    case GlyphTone::OnSurfaceVariant:
        break;
    }
    return c.onSurfaceVariant;
}

class GlyphEngine final : public QIconEngine
{
public:
    GlyphEngine(Glyph g, GlyphTone tone) : glyph_(g), tone_(tone) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = colorOf(tone_);
        if (mode == QIcon::Disabled)
            color.setAlphaF(0.38f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const double scale = std::min(rect.width(), rect.height()) / 24.0;
        painter->translate(rect.center().x() + 0.5 - 12 * scale, rect.center().y() + 0.5 - 12 * scale);
        painter->scale(scale, scale);
        painter->setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(glyph_ == Glyph::MoreVert ? QBrush(color) : Qt::NoBrush);
        painter->drawPath(pathOf(glyph_, QGuiApplication::layoutDirection() == Qt::RightToLeft));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new GlyphEngine(glyph_, tone_); }

private:
    Glyph glyph_;
    GlyphTone tone_;
};

// The symbolic icons ship inside the program, so every desktop shows the same ones whatever icon theme it
// has (a desktop without the set would show nothing). Rows look their icons up on every paint: each name once.
QString symbolicPath(const QString& name)
{
    static QHash<QString, QString> cache;
    const auto hit = cache.constFind(name);
    if (hit != cache.constEnd())
        return *hit;
    QString path = QStringLiteral(":/symbolic/%1-symbolic.svg").arg(name);
    if (!QFile::exists(path))
        path.clear();
    cache.insert(name, path);
    return path;
}

// Each SVG file is read and parsed once; the few renderers live as long as the program.
QSvgRenderer* rendererFor(const QString& path)
{
    static auto* renderers = new QHash<QString, QSvgRenderer*>;
    QSvgRenderer*& slot = (*renderers)[path];
    if (!slot)
        slot = new QSvgRenderer(path);
    return slot;
}

// Draws a single-colour SVG in the wanted colour: the shape's coverage, filled with that colour.
class SymbolicEngine final : public QIconEngine
{
public:
    SymbolicEngine(QString path, GlyphTone tone) : path_(std::move(path)), tone_(tone) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, painter->device()->devicePixelRatioF()));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Rendered once for each size, scale, colour and mode: widgets such as a level meter paint their icon
    // many times a second.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        QColor color = colorOf(tone_);
        if (mode == QIcon::Disabled)
            color.setAlphaF(0.38f);
        const QString key = QStringLiteral("tessaline-symbolic:%1:%2x%3@%4:%5")
                                .arg(path_)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(scale)
                                .arg(color.rgba());
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        pm = QPixmap(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QSvgRenderer* svg = rendererFor(path_);
        if (svg->isValid()) {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            const int side = std::min(size.width(), size.height());
            svg->render(&p, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side));
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRect(QPoint(0, 0), size), color);
        }
        QPixmapCache::insert(key, pm);
        return pm;
    }

    QIconEngine* clone() const override { return new SymbolicEngine(path_, tone_); }

private:
    QString path_;
    GlyphTone tone_;
};

} // namespace

QIcon symbolicIcon(const QString& name, GlyphTone tone)
{
    const QString path = symbolicPath(name);
    return path.isEmpty() ? QIcon() : svgIcon(path, tone);
}

QIcon svgIcon(const QString& path, GlyphTone tone)
{
    return QIcon(new SymbolicEngine(path, tone));
}

QIcon glyph(Glyph g, GlyphTone tone)
{
    return QIcon(new GlyphEngine(g, tone));
}

} // namespace toolkit
