#include "platform/media_backend.h"

#include "platform/async.h"
#include "platform/waiting_threads.h"
#include "platform/media_player.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPromise>
#include <QSet>
#include <QtGlobal>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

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

namespace {

// The first of `folders` that holds `file`, as a path, or empty.
QString firstHolding(const QStringList& folders, const QString& file)
{
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(file);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

} // namespace

QString pluginFile()
{
    const QString backend = qEnvironmentVariable("QT_MEDIA_BACKEND");
    // Only a plain name can become a file name.
    if (backend.isEmpty() || backend.contains(QLatin1Char('/')) || backend.startsWith(QLatin1Char('.')))
        return {};
    const QString file = QStringLiteral("multimedia/lib%1mediaplugin.so").arg(backend);
    // Where Qt looks for plug-ins: the folders in QT_PLUGIN_PATH first, then its own.
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    return firstHolding(folders, file);
}

namespace {

// A string of the dynamic string table, or null when it would lie outside the file or run past its end.
const char* tableString(const uchar* data, qint64 size, qint64 table, qint64 tableSize, quint64 offset)
{
    if (table < 0 || offset >= quint64(tableSize) || table + tableSize > size)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(data + table + offset);
    const size_t room = size_t(tableSize - qint64(offset));
    return std::memchr(text, '\0', room) ? text : nullptr;
}

} // namespace

Needs neededBy(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    if (size < qint64(sizeof(Elf64_Ehdr)))
        return {};
    const uchar* data = file.map(0, size);
    if (!data)
        return {};
    Elf64_Ehdr header;
    std::memcpy(&header, data, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_type != ET_DYN || header.e_phentsize != sizeof(Elf64_Phdr) ||
        header.e_phoff > quint64(size) || header.e_phnum > (quint64(size) - header.e_phoff) / sizeof(Elf64_Phdr))
        return {};
    QList<Elf64_Phdr> loads;
    std::optional<Elf64_Phdr> dynamic;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, data + header.e_phoff + quint64(i) * sizeof(Elf64_Phdr), sizeof segment);
        if (segment.p_type == PT_LOAD)
            loads << segment;
        else if (segment.p_type == PT_DYNAMIC)
            dynamic = segment;
    }
    if (!dynamic || dynamic->p_offset > quint64(size) || dynamic->p_filesz > quint64(size) - dynamic->p_offset)
        return {};
    // The table's address as loaded, turned into its place in the file.
    const auto fileOffset = [&](quint64 address) -> qint64 {
        for (const Elf64_Phdr& load : loads) {
            if (address >= load.p_vaddr && address - load.p_vaddr < load.p_filesz)
                return qint64(load.p_offset + (address - load.p_vaddr));
        }
        return -1;
    };
    quint64 tableAddress = 0, tableSize = 0;
    QList<quint64> needed;
    std::optional<quint64> runPath, oldRunPath;
    const quint64 entries = dynamic->p_filesz / sizeof(Elf64_Dyn);
    for (quint64 i = 0; i < entries; ++i) {
        Elf64_Dyn entry;
        std::memcpy(&entry, data + dynamic->p_offset + i * sizeof(Elf64_Dyn), sizeof entry);
        if (entry.d_tag == DT_NULL)
            break;
        switch (entry.d_tag) {
        case DT_STRTAB: tableAddress = entry.d_un.d_ptr; break;
        case DT_STRSZ: tableSize = entry.d_un.d_val; break;
        case DT_NEEDED: needed << entry.d_un.d_val; break;
        case DT_RUNPATH: runPath = entry.d_un.d_val; break;
        case DT_RPATH: oldRunPath = entry.d_un.d_val; break;
        default: break;
        }
    }
    const qint64 table = fileOffset(tableAddress);
    if (table < 0 || tableSize > quint64(size))
        return {};
    Needs needs;
    for (const quint64 at : needed) {
        if (const char* name = tableString(data, size, table, qint64(tableSize), at))
            needs.libraries << QString::fromUtf8(name);
    }
    const std::optional<quint64> folders = runPath ? runPath : oldRunPath;
    if (const char* list = folders ? tableString(data, size, table, qint64(tableSize), *folders) : nullptr) {
        const QString origin = QFileInfo(path).absolutePath();
        for (QString folder : QString::fromUtf8(list).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            folder.replace(QLatin1String("${ORIGIN}"), origin).replace(QLatin1String("$ORIGIN"), origin);
            needs.folders << folder;
        }
    }
    return needs;
}

namespace {

bool alreadyLoaded(const QString& name)
{
    void* handle = dlopen(QFile::encodeName(name).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

// Loads libraries the way the loader would in one call, but one library per call, the ones a library needs
// before it: each call holds the loader's lock for one library only.
class OrderedLoader
{
public:
    // True when `path` loaded. A library it needs that does not load on its own (some name fewer libraries than
    // they use) is left to the loader, which loads it with `path`, beside what it uses.
    bool load(const QString& path)
    {
        if (seen_.contains(path))
            return true;
        seen_.insert(path);
        const Needs needs = neededBy(path);
        for (const QString& name : needs.libraries) {
            if (alreadyLoaded(name))
                continue;
            // One the search below misses is left to the loader as well.
            if (const QString found = locate(name, needs.folders); !found.isEmpty())
                load(found);
        }
        if (!dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL)) {
            const char* reason = dlerror();
            lastError_ = QString::fromLocal8Bit(reason ? reason : "");
            return false;
        }
        return true;
    }

    QString lastError() const { return lastError_; }

private:
    QString locate(const QString& name, const QStringList& runPath) const
    {
        if (name.contains(QLatin1Char('/')))
            return name;
        QStringList folders = runPath;
        folders << qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        // The system's library folder is where Qt's own libraries lie.
        folders << QLibraryInfo::path(QLibraryInfo::LibrariesPath);
        return firstHolding(folders, name);
    }

    QSet<QString> seen_;
    QString lastError_;
};

} // namespace

QFuture<bool> warmUp(const QStringList& libraries)
{
    static std::mutex mutex;
    static QFuture<bool> started;
    static bool starting = false;
    const std::lock_guard lock(mutex);
    if (std::exchange(starting, true))
        return started;
    auto promise = std::make_shared<QPromise<bool>>();
    started = promise->future();
    promise->start();
    QStringList files = libraries;
    if (const QString player = media_player::modulePath(); !player.isEmpty())
        files << player;
    if (const QString plugin = pluginFile(); !plugin.isEmpty())
        files << plugin;
    waitingThreads().start([promise, files] {
        bool ok = true;
        for (const QString& file : files) {
            OrderedLoader loader;
            if (!loader.load(file)) {
                ok = false;
                qWarning().noquote() << "[Tessaline] could not load ahead" << file << loader.lastError();
            }
        }
        promise->addResult(ok);
        promise->finish();
    });
    return started;
}

} // namespace media_backend
