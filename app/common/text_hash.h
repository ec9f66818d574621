#pragma once

#include <QString>

namespace text_hash {

// The one-at-a-time hash of a text's UTF-16 code units as a 32-bit unsigned number, kept to its low 30 bits,
// 0 becoming 1. The same text gives the same number on every computer: notification ids and tip colours rest on
// it.
quint32 oneAtATime30(const QString& text);

} // namespace text_hash
