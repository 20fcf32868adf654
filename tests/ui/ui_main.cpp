// The GUI tests need a QApplication. The shared main() of the test support library is compiled
// once, for the programs without widgets, so this program brings its own; the library's is then
// never linked in.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
