#include <gtest/gtest.h>

#ifdef VERIDAN_GUI_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// The application object is the GUI thread for every test: synchronous calls
// from worker threads land on it, as they do in the programs.
int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
