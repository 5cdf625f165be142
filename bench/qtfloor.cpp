// The least a Qt Widgets messenger window costs here: a main window with a menu bar, labels,
// an address box, a text box, a conversation pane and a button, in the same Japanese font as
// the client, and a listening TCP socket, with nothing else behind them. bench/startup --floor
// measures it beside the client, so that the client's own start-up work and memory can be
// told from what the toolkit takes before any of it runs.
//
// usage: qtfloor [PORT]     (default 6711)
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Accepting is left to the kernel: a connection completes once it is in the backlog.
bool listenOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    return ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
           ::listen(fd, 16) == 0;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setFont(QFont(u"IPAPGothic"_s, 9));
    const int port = argc > 1 ? std::atoi(argv[1]) : 6711;
    if (!listenOn(port)) {
        std::perror("qtfloor: listen");
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(u"qtfloor"_s);
    QMenu *file = window.menuBar()->addMenu(u"ファイル(&F)"_s);
    file->addAction(u"終了(&X)"_s, &app, &QApplication::quit);
    window.menuBar()->addMenu(u"設定(&S)"_s)->addAction(u"環境設定"_s);

    auto *central = new QWidget;
    auto *form = new QFormLayout;
    auto *destination = new QComboBox;
    destination->setEditable(true);
    form->addRow(u"送信先"_s, destination);
    form->addRow(u"送信者"_s, new QLineEdit(u"user"_s));
    form->addRow(u"メッセージ"_s, new QLineEdit);
    auto *column = new QVBoxLayout(central);
    column->addLayout(form);
    column->addWidget(new QPushButton(u"送信"_s));
    column->addWidget(new QLabel(u"受信したメッセージ"_s));
    column->addWidget(new QPlainTextEdit);
    window.setCentralWidget(central);
    window.show();
    return QApplication::exec();
}
