#include "platform/media_backend.h"

#include <QtGlobal>

namespace media_backend {

void choose()
{
    static const bool chosen = [] {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("ffmpeg"));
        return true;
    }();
    Q_UNUSED(chosen);
}

} // namespace media_backend
