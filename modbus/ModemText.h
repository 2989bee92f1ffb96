// The plain text exchange without framing, with which a dial-up modem is talked to (AT commands).
#pragma once

#include <QByteArray>

#include "modbus/Common_Def.h"

namespace orbik {

class TransportChannel;
class Waits;

class ModemText {
 public:
  ModemText(TransportChannel& channel, Waits& waits) : channel_(channel), waits_(waits) {}

  // Sends at most 255 bytes of `text` and collects the text answer.
  ResultCode Exchange(const QByteArray& text);
  // Collects a further text answer without sending.
  ResultCode Receive();
  const QByteArray& Answer() const { return answer_; }

  // The text without the CR and LF characters at its start and at its end.
  static QByteArray TrimLineBreaks(const QByteArray& text);

 private:
  TransportChannel& channel_;
  Waits& waits_;
  QByteArray answer_;
};

}  // namespace orbik
