// A library planted beside a program under a system library's name: once
// loaded it leaves the file "planted.txt" in its own folder, so a test can
// tell whether the program took it.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  wchar_t* name = path;
  for (wchar_t* at = path; *at; ++at)
    if (*at == L'\\' || *at == L'/') name = at + 1;
  const wchar_t marker[] = L"planted.txt";
  if (static_cast<size_t>(name - path) + sizeof marker / sizeof marker[0] > MAX_PATH) return TRUE;
  for (size_t i = 0; i < sizeof marker / sizeof marker[0]; ++i) name[i] = marker[i];
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}
