// orbik-metersim: the meters of one line behind a loopback TCP port or a pseudo-terminal.
#include <QCoreApplication>
#include <cstdio>
#include <memory>

#include "sim/EndSignals.h"
#include "sim/Families.h"
#include "sim/MeterLine.h"
#include "sim/PtyLine.h"
#include "sim/SimOptions.h"
#include "sim/TcpLineServer.h"

using namespace orbik::sim;

namespace {

int Fail(const QString& message) {
  std::fprintf(stderr, "orbik-metersim: %s\n", qPrintable(message));
  return 2;
}

// The first line of output says where the line is; whoever started the simulator waits for it.
void Announce(const QString& where) {
  std::printf("%s\n", qPrintable(where));
  std::fflush(stdout);
}

std::unique_ptr<LineFront> NoFront() {
  return std::make_unique<TransparentFront>();
}

}  // namespace

int main(int argc, char** argv) {
  EndSignals::BlockForProcess();
  QCoreApplication app(argc, argv);
  QString error;
  auto options = ParseSimOptions(app.arguments().mid(1), &error);
  if (!options) return Fail(error + QStringLiteral(" (see --help)"));
  if (options->help) {
    std::fputs(qPrintable(SimHelpText()), stdout);
    return 0;
  }
  auto model = MakeFamilyModel(options->family, options->scenario, &error);
  if (!model) return Fail(error);
  MeterLine meters(std::move(model), options->rules);

  EndSignals endSignals;
  QObject::connect(&endSignals, &EndSignals::Received, &app, &QCoreApplication::quit);

  if (options->pty) {
    PtyLine line(meters, NoFront(), options->timing);
    if (!line.Open(&error)) return Fail(error);
    // A hung-up terminal is gone for good: the simulator ends with it.
    QObject::connect(&line, &PtyLine::HungUp, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    Announce(line.DevicePath());
    return app.exec();
  }
  TcpLineServer server(meters, &NoFront, options->timing);
  if (!server.Listen(static_cast<quint16>(options->tcpPort), &error)) return Fail(error);
  Announce(QString::number(server.Port()));
  return app.exec();
}
