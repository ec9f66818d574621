// The window's thread's heap at a start, made present by another thread: the region holds what that thread goes on
// to allocate, and making it present changes none of it.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Linux 5.14 made pages present on request; an older kernel, or a sandbox that forbids it, refuses the request
// and nothing changes. Any other refusal (a region not all mapped) is a fault.
bool refusedAsUnsupported(int error)
{
    return error == EINVAL || error == EPERM || error == ENOSYS;
}

} // namespace

TEST(StartHeap, HoldsWhatTheFirstThreadAllocatesAndIsMadePresentUnchanged)
{
    QProcess child;
    child.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("start_heap_child")), {});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0);
    const QString said = QString::fromLatin1(child.readAllStandardOutput()).trimmed();
    const auto value = [&](const char* key) {
        return QRegularExpression(QStringLiteral("\\b%1=(\\d+)").arg(QLatin1String(key))).match(said).captured(1).toLongLong();
    };
#if defined(TESSALINE_SANITIZE)
    EXPECT_EQ(value("region"), 0) << "a sanitizer's build keeps its own allocator: nothing is made present";
    GTEST_SKIP() << said.toStdString();
#else
    ASSERT_EQ(value("region"), 6 << 20) << said.toStdString();
    EXPECT_EQ(value("within"), value("blocks")) << said.toStdString();
    EXPECT_EQ(value("intact"), 1) << said.toStdString();
    if (!refusedAsUnsupported(int(value("errno")))) {
        EXPECT_EQ(value("present"), 1) << said.toStdString();
        const QRegularExpressionMatch resident = QRegularExpression(QStringLiteral("resident=(\\d+)/(\\d+)")).match(said);
        EXPECT_EQ(resident.captured(1), resident.captured(2)) << said.toStdString();
    }
#endif
}
