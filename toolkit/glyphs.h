#pragma once

#include <QIcon>

namespace toolkit {

// The few line icons the kit itself draws (back, close, check, add, more, drop-down). They take the
// theme's colour when they are painted, so they follow a change of theme, and the back arrow points the
// other way in right-to-left layouts.
enum class Glyph
{
    Back,
    Close,
    Check,
    Add,
    MoreVert,
    DropDown,
    ChevronLeft,
    ChevronRight,
};

// Which colour of the current theme a glyph is painted in.
enum class GlyphTone
{
    OnSurface,
    OnSurfaceVariant,
    Primary,
    OnPrimary,
};

QIcon glyph(Glyph g, GlyphTone tone = GlyphTone::OnSurfaceVariant);

// A symbolic icon by its freedesktop name ("media-record", "folder-new", "edit-delete"...), painted in the
// theme's colour like the glyphs, so screens share one look and follow a change of theme. The program ships
// the SVGs it uses in its resources as ":/symbolic/<name>-symbolic.svg"; the desktop's icon theme is never
// asked, so every desktop shows the same icons. A name the program does not ship gives an empty icon.
QIcon symbolicIcon(const QString& name, GlyphTone tone = GlyphTone::OnSurfaceVariant);

// Any single-colour SVG (a file or a resource) painted in the theme's colour the same way: its shape's
// coverage filled with the colour, so the SVG's own colours do not matter.
QIcon svgIcon(const QString& path, GlyphTone tone = GlyphTone::OnSurfaceVariant);

} // namespace toolkit
