#include <QApplication>
#include <gmock/gmock.h>

// One QApplication for every suite: widget tests need it, and everything else needs an event loop.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
