// Records the system's collation of single characters: for every BMP code
// unit except the surrogates, one line
//   XXXX <TAB> key of the character <TAB> key of the character followed by U+00C1
// where a key is LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY) as hex
// bytes. The second key shows the diacritic and case weights of the
// character before the system drops the trailing minimal ones (U+00C1 has a
// diacritic and a case weight of its own, so nothing of the character's is
// dropped). tools/gen-collation-table runs this under Wine and turns the
// lines into the portable collation table.
//
// Build: i686-w64-mingw32-g++-posix -O1 -static -municode -o record.exe record.cpp
#include <windows.h>

#include <cstdio>

namespace {

void print_key(const wchar_t* text, int length) {
  BYTE key[256];
  int n = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text, length, reinterpret_cast<LPWSTR>(key), sizeof key);
  for (int i = 0; i < n; ++i) std::printf("%02X", key[i]);
  if (n == 0) std::printf("error%lu", GetLastError());
}

}  // namespace

int wmain() {
  std::printf("lcid\t%04lX\n", GetUserDefaultLCID());
  for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    wchar_t text[2] = {static_cast<wchar_t>(unit), L'\u00C1'};
    std::printf("%04X\t", unit);
    print_key(text, 1);
    std::printf("\t");
    print_key(text, 2);
    std::printf("\n");
  }
  return 0;
}
