// Names between the kit and Windows: the kit's names are CP437 bytes, as DOS gave them, and
// Windows takes UTF-16 through its wide calls only; the conversion is explicit, never the
// process's ANSI code page.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace host {

/// CP437 bytes as UTF-16.
std::wstring widen(std::string_view cp437);

/// UTF-16 as CP437 bytes in `out`; false when a character has no CP437 byte (a name the kit
/// cannot spell).
bool narrow(std::wstring_view wide, std::string& out);

/// A host path for the wide calls: widened, and as an absolute `\\?\` path when it is too
/// long for the plain form.
std::wstring wideHostPath(std::string_view hostPath);

/// Sets errno from a Windows error code, so that callers report it as they do on POSIX.
void setErrnoFrom(DWORD error);

}  // namespace host
