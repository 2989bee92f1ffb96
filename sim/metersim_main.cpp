#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::fputs("orbik-metersim: not ready yet\n", stderr);
  return 2;
}
