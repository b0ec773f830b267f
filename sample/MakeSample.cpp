// Writes the sample project (its data and project file) into the folder named on the command line.
#include "sample/ProjectFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mirel_sample <folder>\n");
        return 2;
    }
    try {
        TProjectFixture::Sample(QDir(QString::fromLocal8Bit(argv[1])).absolutePath()).Build();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mirel_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
