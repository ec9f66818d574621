#pragma once

#include <QString>

// This build's version: shown on the settings page and compared with the release the backend announces.
inline const QString kAppVersion = QStringLiteral("1.3.2");
