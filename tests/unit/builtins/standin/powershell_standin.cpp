// A stand-in for PowerShell, built as powershell.exe beside the unit tests
// (the folder of the program is searched first): it writes back the command
// it was given. After the UTF-8 output setting it writes UTF-8 and echoes
// the setting first, as the console does; otherwise it writes the ANSI code
// page. Its exit code is the command's length.
#include <windows.h>

#include <string>

namespace {

void write(const std::wstring& text, UINT code_page) {
  int size = WideCharToMultiByte(code_page, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int wmain() {
  std::wstring line = GetCommandLineW();
  // The program part: "powershell" as the caller wrote it, up to a blank.
  size_t blank = line.find(L' ');
  std::wstring command = blank == std::wstring::npos ? L"" : line.substr(blank + 1);
  const std::wstring setting = L"[Console]::OutputEncoding=[Text.Encoding]::UTF8;";
  if (command.compare(0, setting.size(), setting) == 0) {
    write(setting + command.substr(setting.size()) + L"\r\n", CP_UTF8);
  } else {
    write(command + L"\r\n", CP_ACP);
  }
  return static_cast<int>(command.size());
}
