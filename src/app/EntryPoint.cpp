// The library's exported entry: the launcher looks this function up by name and calls it.
#include <QApplication>
#include <QWidget>

extern "C" __attribute__((visibility("default"))) int __debug_main_executable_dylib_entry_point(
    int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1200, 800);
    window.show();
    return app.exec();
}

extern "C" __attribute__((visibility("default"))) int main(int argc, char** argv)
{
    return __debug_main_executable_dylib_entry_point(argc, argv);
}
