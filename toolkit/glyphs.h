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

// An icon of the desktop's symbolic icon set by its freedesktop name ("media-record", "folder-new",
// "edit-delete"...; "-symbolic" is added), painted in the theme's colour like the glyphs, so screens share
// one look and follow a change of theme. Looked up in the Adwaita set, which the project installs; a name
// the set lacks gives an empty icon.
QIcon symbolicIcon(const QString& name, GlyphTone tone = GlyphTone::OnSurfaceVariant);

// Any single-colour SVG (a file or a resource) painted in the theme's colour the same way: its shape's
// coverage filled with the colour, so the SVG's own colours do not matter.
QIcon svgIcon(const QString& path, GlyphTone tone = GlyphTone::OnSurfaceVariant);

} // namespace toolkit
