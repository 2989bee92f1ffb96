// The one record of transport settings: the main window and the connection set-up write it,
// the channel and the transactions read it when they need it.
#pragma once

#include <QString>
#include <cstdint>

namespace orbik {

struct ChannelSettings {
  QString PortName;  // serial port as the system lists it (COM3, ttyUSB0) or a device path
  std::int32_t BaudRate = 0;
  QString TcpHost;  // dotted IPv4 address of the gateway; empty selects the serial port
  std::int32_t TcpPort = 0;
  std::uint8_t Parity = 0;  // none
  bool RaiseDtr = true;
  std::uint8_t MeterAddress = 0;
  std::int32_t GlobalTimeOut = 1200;  // ms: wait for the answer
  std::int32_t LocalTimeOut = 50;     // ms: gap allowed between answer bytes
  std::int32_t AnswerPause = 50;      // ms: pause after a good answer
  std::int32_t Retries = 3;           // send attempts per transaction
  bool EchoMode = false;              // "M-Bus": the line echoes every request
  std::int32_t ShowLog = 0;           // greater than 0: log every frame
};

}  // namespace orbik
