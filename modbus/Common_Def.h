// Result codes of every channel, transaction and driver operation, their texts, and the small
// program-wide helpers that the window needs at start-up.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace orbik {

// 0 success; -1 to -14 and -100 the program's own failures; 30 + exception code (30 to 285) the
// meter's refusals; a failed serial write passes the operating system's error number in a range
// of its own (SystemErrorCode), so that no system error reads as a refusal or a table entry.
using ResultCode = std::int32_t;

enum : ResultCode {
  ERR_OK = 0,
  ERR_ANS_PARAM = 1,
  ERR_ANS_UNKNOWN = 30,
  ERR_ANS_COMMAND = 31,
  ERR_ANS_REGISTER = 32,
  ERR_ANS_VALUE = 33,
  ERR_ANS_INTERNAL = 34,
  ERR_ANS_BUSY = 36,
  ERR_ANS_ACCESS = 37,
  ERR_NO_ANSWER = -1,
  ERR_CRC = -2,
  ERR_BAD_ANSWER = -3,
  ERR_PORT_NOT_OPEN = -4,
  ERR_BAD_PORT = -5,
  ERR_BAD_PARAM = -6,
  ERR_NO_REF_METER = -7,
  ERR_PUMP = -8,
  ERR_VERIFY = -9,
  ERR_PORT_READ = -10,
  ERR_PORT_WRITE = -11,
  ERR_ANSWER_CRC = -13,
  ERR_RX_OVERFLOW = -14,
  ERR_TCP_START = -28,   // the TCP connection failed to start at all
  ERR_TCP_SOCKET = -88,  // the TCP client reported a socket error while connecting
  ERR_UNKNOWN_DEVICE = -100,
  ERR_UNKNOWN_ID = -333,  // an identification register holds a type code the driver does not know
};

// A meter's exception answer with `exception` (0 to 255) as its code.
constexpr ResultCode RefusalCode(std::uint8_t exception) {
  return ERR_ANS_UNKNOWN + exception;
}
constexpr bool IsRefusal(ResultCode code) {
  return code >= ERR_ANS_UNKNOWN && code <= ERR_ANS_UNKNOWN + 255;
}

// The system's error number `number` (0 or more) as a ResultCode, and back.
inline constexpr ResultCode kSystemErrorBase = 1000000;
constexpr ResultCode SystemErrorCode(int number) {
  return kSystemErrorBase + number;
}
constexpr bool IsSystemError(ResultCode code) {
  return code >= kSystemErrorBase;
}
constexpr int SystemErrorNumber(ResultCode code) {
  return code - kSystemErrorBase;
}

// The Russian text of a code. A refusal without a text of its own gets "Ответ - исключение
// <exception code>"; a system error "ошибка <number> (<the system's message for it>)"; any other
// code without a text "ошибка <code> (<the system's message for that number>)".
QString ResultText(ResultCode code);

// The operating system's message for an error number, without trailing blanks, line breaks and
// full stops; empty where the system has none.
QString SystemErrorText(int code);

// Clears the list and fills it with the machine's serial port names.
void ListSerialPorts(QStringList& list);

// "Версия: " and the four numbers of the program's version joined by points.
QString VersionText();

}  // namespace orbik
