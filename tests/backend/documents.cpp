/*
 * Writes small PDF, Word and zip files byte by byte. docx wraps its XML parts with zip, while pdf
 * stands alone. PDF and zip both carry tables of byte offsets, which are taken from the size of
 * the output as it grows, so each offset must be read before its piece is appended.
 */
#include "backend/documents.h"

#include <QtEndian>

#include <array>

namespace testbackend::documents {

namespace {

// The CRC-32 that zip uses, one table lookup per byte. The register starts with all bits set and
// is inverted at the end; "123456789" gives 0xCBF43926 and empty data gives 0.
quint32 crc32(const QByteArray& data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data)
        crc = table[(crc ^ static_cast<quint8>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// Low byte first, as zip requires: 0x04034b50 comes out as 50 4B 03 04, the "PK" mark of an entry.
void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Brackets and backslashes are escaped because a PDF string is delimited by brackets: f(x) becomes
// f\(x\). The loop sees UTF-16 units, so a character outside the basic plane gives two question
// marks.
QByteArray pdfText(const QString& line)
{
    QByteArray out;
    for (QChar c : line) {
        const ushort u = c.unicode();
        char ch = (u >= 32 && u < 127) ? char(u) : '?';
        if (ch == '(' || ch == ')' || ch == '\\')
            out.append('\\');
        out.append(ch);
    }
    return out;
}

QByteArray xmlEscape(const QString& s)
{
    return s.toHtmlEscaped().toUtf8();
}

} // namespace

QByteArray pdf(const QStringList& lines)
{
    QByteArray content = "BT /F1 12 Tf 56 780 Td 16 TL\n";
    for (const QString& line : lines)
        content += "(" + pdfText(line) + ") Tj T*\n";
    content += "ET\n";

    // An object's number is its place in this list plus one, and references such as "4 0 R" rely
    // on it, so reordering means renumbering.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<qint64> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qint64 xref = out.size();
    // One more than the objects, for the free entry 0. Entries must be exactly 20 bytes, hence the
    // padding to ten digits and the space before the newline. The first object follows the 9-byte
    // header, giving 0000000009.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qint64 off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray docx(const QStringList& lines)
{
    QByteArray body;
    // Without the preserve attribute, spaces at the ends of a line could be dropped.
    for (const QString& line : lines)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + xmlEscape(line) + "</w:t></w:r></w:p>";
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + body + "</w:body></w:document>";
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    return zip({{QStringLiteral("[Content_Types].xml"), types},
                {QStringLiteral("_rels/.rels"), rels},
                {QStringLiteral("word/document.xml"), document}});
}

QByteArray zip(const QList<ZipEntry>& entries)
{
    // The directory repeats each entry's data and is collected apart, since it must follow all
    // entries. One entry "a.txt" of 3 bytes takes 38 bytes, its directory record 51 and the end
    // record 22.
    QByteArray out;
    QByteArray directory;
    for (const ZipEntry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        const quint32 crc = crc32(e.data);
        const quint32 offset = out.size();
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800); // names in UTF-8
        put16(out, 0);      // stored
        put16(out, 0);
        // Year minus 1980 in the top bits, then month * 32 + day: 0 + 32 + 1 = 0x21.
        put16(out, 0x21);   // 1980-01-01
        put32(out, crc);
        // Size as stored and original size, equal because nothing is compressed.
        put32(out, e.data.size());
        put32(out, e.data.size());
        put16(out, name.size());
        put16(out, 0);
        out += name;
        out += e.data;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0x0800);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, e.data.size());
        put32(directory, e.data.size());
        put16(directory, name.size());
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        // Where this entry's own header begins, which is how a reader gets from the directory to
        // the data.
        put32(directory, offset);
        directory += name;
    }
    const quint32 dirOffset = out.size();
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Sixteen bits, so at most 65535 entries.
    put16(out, entries.size());
    put16(out, entries.size());
    put32(out, directory.size());
    put32(out, dirOffset);
    put16(out, 0);
    return out;
}

} // namespace testbackend::documents
