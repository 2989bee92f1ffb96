// The serial case: the simulated line behind a pseudo-terminal. The program opens the device
// path as its serial port; the line lives until it is hung up or the simulator ends.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "sim/LineSession.h"

class QSocketNotifier;

namespace orbik::sim {

class PtyLine : public QObject, public LineEnd {
  Q_OBJECT

 public:
  PtyLine(MeterLine& meters, std::unique_ptr<LineFront> front, const LineTiming& timing,
          QObject* parent = nullptr);
  ~PtyLine() override;

  // Creates the terminal in raw mode; false with `*error` set when the system has none to give.
  bool Open(QString* error);
  QString DevicePath() const { return path_; }

  void Write(const QByteArray& bytes) override;
  void HangUp() override;

 signals:
  void HungUp();

 private:
  void ReadFromProgram();
  void Close();

  int master_ = -1;
  // Held open so that the terminal lives on between the program's opens (without it the
  // master side would report a hang-up whenever the program closes the port).
  int slave_ = -1;
  QString path_;
  QSocketNotifier* notifier_ = nullptr;
  LineSession session_;
};

}  // namespace orbik::sim
