#include "platform/process_end.h"

#include <QApplication>
#include <gmock/gmock.h>

// One QApplication for every suite: widget tests need it, and everything else needs an event loop.
int main(int argc, char** argv)
{
    int code = 1;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Tessaline"));
        QApplication::setApplicationName(QStringLiteral("Tessaline"));
        ::testing::InitGoogleMock(&argc, argv);
        code = RUN_ALL_TESTS();
    }
    // As the app ends: a test that played sound must not fall to the sound server's teardown afterwards.
    process_end::now(code);
}
