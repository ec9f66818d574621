#pragma once

#include <QString>

#include <cstdint>

namespace test {

// Gives this test program a mount table of its own, so that it can mount small file systems without
// touching anyone else's. Call it from a static initialiser of the test file: a thread only sees the mounts
// of the table it was started in, and the program must still be single-threaded. False when the system
// does not allow it (no privilege); SmallDisk then is not available.
bool usePrivateMounts();

// A file system of a few pages (tmpfs), mounted in a new temporary folder for as long as it lives: the real
// way to fill a disk.
class SmallDisk
{
public:
    explicit SmallDisk(std::int64_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Whether it is mounted; GTEST_SKIP the test otherwise.
    bool available() const { return mounted_; }
    QString path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

    // Mounts it read-only (nothing can be written there, not even by root) or writable again; false when the
    // system refused.
    bool setReadOnly(bool readOnly);

    // Fills what is left with one file ("filler" beside the others); emptying removes it.
    void fill();
    void empty();

private:
    QString path_;
    bool mounted_ = false;
};

} // namespace test
