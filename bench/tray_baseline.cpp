// The yardstick of the tray application's idle memory: a Qt Widgets program that puts one
// QSystemTrayIcon in the tray and does nothing else. Its picture is a plain square, so that no
// image plug-in or font is loaded for it.

#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap picture(32, 32);
    picture.fill(QColor(0x2e, 0x9e, 0x5b));
    QSystemTrayIcon icon{QIcon(picture)};
    icon.show();
    return application.exec();
}
