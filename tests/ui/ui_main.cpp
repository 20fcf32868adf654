// The GUI tests need a QApplication. The shared main() of the test support library is compiled
// once, for the programs without widgets, so this program brings its own; the library's is then
// never linked in.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Off screen unless told otherwise: the tests are listed at build time, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
