#include "app/common/text_hash.h"

namespace text_hash {

quint32 oneAtATime30(const QString& text)
{
    quint32 h = 0;
    for (const QChar c : text) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFF;
    return h == 0 ? 1 : h;
}

} // namespace text_hash
