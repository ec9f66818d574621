#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace testbackend::documents {

// A one-page PDF that shows the given lines (ASCII; other characters become "?").
QByteArray pdf(const QStringList& lines);
// A minimal Word document holding one paragraph per line.
QByteArray docx(const QStringList& lines);

struct ZipEntry
{
    QString name;
    QByteArray data;
};
// A zip archive with the entries stored uncompressed.
QByteArray zip(const QList<ZipEntry>& entries);

} // namespace testbackend::documents
