// GoogleTest main for tests of the system clipboard itself, which only Qt's Windows platform
// writes (the offscreen one keeps a clipboard of its own).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
