#include "tools/IniFile.h"

namespace orbik {

IniFile::IniFile(QString path) : path_(std::move(path)) {}

}  // namespace orbik
