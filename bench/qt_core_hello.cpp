// The baseline of the command line's start-up: a program that links Qt Core alone and prints a
// line, as small as a Qt Core program can be. bridge_bench runs it beside `qvr62471-cli image`.
#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray line = QString("hello from Qt Core\n").toUtf8();
    return std::fwrite(line.constData(), 1, line.size(), stdout) == std::size_t(line.size()) &&
                   std::fflush(stdout) == 0
               ? 0
               : 2;
}
