/*
 * Puts result codes and system error numbers into words, lists the serial ports and composes the
 * version line. ResultText looks in the fixed table first, then checks for a refusal, and last
 * asks the system about the number through SystemErrorText. That function trims what
 * RawSystemMessage returns, which has one body for Windows and one for other systems. An empty raw
 * message means that the system gave no text for the number.
 */
#include "modbus/Common_Def.h"

#include <QSerialPortInfo>
#include <system_error>

#include "Version_Def.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#include <string.h>
#endif

namespace orbik {
namespace {

struct CodeText {
  ResultCode code;
  const char* text;
};

constexpr CodeText kTexts[] = {
    {ERR_OK, "OK"},
    {ERR_ANS_PARAM, "Ответ - неверный параметр"},
    {ERR_ANS_UNKNOWN, "Ответ - неизвестная ошибка"},
    {ERR_ANS_COMMAND, "Ответ - неверная команда"},
    {ERR_ANS_REGISTER, "Ответ - неверный регистр"},
    {ERR_ANS_VALUE, "Ответ - недопустимое значение"},
    {ERR_ANS_INTERNAL, "Ответ - внутренняя ошибка"},
    {ERR_ANS_BUSY, "Ответ - устройство занято"},
    {ERR_ANS_ACCESS, "Ответ - доступ закрыт"},
    {ERR_NO_ANSWER, "Нет ответа"},
    {ERR_CRC, "Ошибка CRC"},
    {ERR_BAD_ANSWER, "Неопознанный ответ"},
    {ERR_PORT_NOT_OPEN, "Порт не открыт"},
    {ERR_BAD_PORT, "Неверный номер порта"},
    {ERR_BAD_PARAM, "Неверный параметр"},
    {ERR_NO_REF_METER, "Не выбран эталонный расходомер"},
    {ERR_PUMP, "Ошибка насоса"},
    {ERR_VERIFY, "Ошибка проверки записи"},
    {ERR_PORT_READ, "Ошибка чтения порта"},
    {ERR_PORT_WRITE, "Ошибка записи в порт"},
    {ERR_ANSWER_CRC, "Ответ - ошибка контрольной суммы"},
    {ERR_RX_OVERFLOW, "Переполнение буфера приема"},
    {ERR_UNKNOWN_DEVICE, "Неизвестный тип прибора"},
};

#ifdef _WIN32
QString RawSystemMessage(int code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and writes its address into buffer, hence
  // the cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  QString text = length ? QString::fromWCharArray(buffer, int(length)) : QString();
  LocalFree(buffer);
  return text;
}
#else
// Whether the system has a message of its own for the number. glibc names the numbers it does
// not know "Unknown error N", in the user's language; asked in the C locale, the answer does not
// depend on the language.
bool SystemKnowsError(int code) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  // Without a C locale the question cannot be settled, and the system's message is used as it
  // comes.
  if (c == locale_t{}) return true;
  const bool known = !QByteArray(strerror_l(code, c)).startsWith("Unknown error");
  freelocale(c);
  return known;
}

QString RawSystemMessage(int code) {
  if (!SystemKnowsError(code)) return {};
  return QString::fromLocal8Bit(std::system_category().message(code));
}
#endif

}  // namespace

QString SystemErrorText(int code) {
  QString text = RawSystemMessage(code);
  // Windows messages usually end with a full stop and CR LF: "Access is denied." and its line end
  // become "Access is denied", which fits inside the brackets of ResultText.
  while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n' ||
                             text.back() == u'.'))
    text.chop(1);
  return text;
}

QString ResultText(ResultCode code) {
  for (const CodeText& entry : kTexts)
    if (entry.code == code) return QString::fromUtf8(entry.text);
  // Reached only by codes without an entry in the table; the number shown is the distance from
  // ERR_ANS_UNKNOWN, so ERR_ANS_UNKNOWN + 12 reads as 12.
  if (IsRefusal(code)) return QStringLiteral("Ответ - исключение %1").arg(code - ERR_ANS_UNKNOWN);
  const int number = IsSystemError(code) ? SystemErrorNumber(code) : code;
  return QStringLiteral("ошибка %1 (%2)").arg(number).arg(SystemErrorText(number));
}

void ListSerialPorts(QStringList& list) {
  list.clear();
#ifdef _WIN32
  // The serial ports the system lists under hardware\devicemap\serialcomm, Bluetooth modem
  // ports left out; each value's data is the port name.
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"hardware\\devicemap\\serialcomm", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    // Set anew in each pass, because RegEnumValueW replaces the capacity with the length it found.
    DWORD nameLength = 256;
    wchar_t data[256];
    // One wchar_t is held back for the terminator added below, since registry strings may lack
    // one: where wchar_t has 2 bytes, at most 510 of 512 are filled and the zero goes to index 255
    // at the latest.
    DWORD dataSize = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    if (QString::fromWCharArray(name, int(nameLength)).contains(QLatin1String("BthModem")))
      continue;
    data[dataSize / sizeof(wchar_t)] = 0;
    list.append(QString::fromWCharArray(data));
  }
  RegCloseKey(key);
#else
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
    list.append(port.portName());
#endif
}

QString VersionText() {
  return QStringLiteral("Версия: %1.%2.%3.%4")
      .arg(ORBIK_VERSION_MAJOR)
      .arg(ORBIK_VERSION_MINOR)
      .arg(ORBIK_VERSION_PATCH)
      .arg(ORBIK_VERSION_BUILD);
}

}  // namespace orbik
