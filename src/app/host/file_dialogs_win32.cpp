// The open dialog with its repeat-count panel, the save dialog, and
// shortcuts.
#ifdef _WIN32
#include <windows.h>
#include "app/host/file_dialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include <vector>

#include "app/dialogs/dialog_template.h"
#include "app/dialogs/dialog_windows.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk::host {
namespace {

// Pairs of display text and pattern, each ending in a null; the literal's own terminator closes
// the list.
constexpr wchar_t k_filter[] = L"VSKScript Files (*.VSK)\0*.VSK\0";
// IDs in the child panel; the hook reads the count from k_count_id.
constexpr int k_count_id = 1200, k_label_id = 1201;

// The extra panel: a child template under the file list.
dialogs::DialogTemplate panel_template() {
  // DS_CONTROL makes the panel part of the open dialog's tab order. The item count of 2 in the
  // header has to match the two item() calls below.
  dialogs::DialogTemplate panel(WS_CHILD | WS_VISIBLE | DS_3DLOOK | DS_CONTROL | WS_CLIPSIBLINGS, 0, 0, 260, 18, 2,
                                u"");
  panel.item(SS_LEFT, 4, 4, 80, 10, k_label_id, dialogs::ItemClass::Static, message(MessageId::HostNumberOfTimes));
  // ES_NUMBER admits digits only; the count starts as "1".
  panel.item(ES_NUMBER | ES_LEFT | WS_BORDER | WS_TABSTOP, 88, 2, 60, 12, k_count_id, dialogs::ItemClass::Edit, u"1");
  return panel;
}

// Per-round receiver of the repeat count; it stays 1 if the hook never stores one.
struct OpenState {
  int32_t count = 1;
};

UINT_PTR CALLBACK open_hook(HWND panel, UINT msg, WPARAM, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    auto* ofn = reinterpret_cast<OPENFILENAMEW*>(lparam);
    // lCustData carries the OpenState pointer, which is kept in the panel's user data for
    // CDN_FILEOK.
    SetWindowLongPtrW(panel, GWLP_USERDATA, static_cast<LONG_PTR>(ofn->lCustData));
    // At most 9 digits, so the number is at most 999,999,999 and fits in an int32_t.
    SendDlgItemMessageW(panel, k_count_id, EM_SETLIMITTEXT, 9, 0);
    return TRUE;
  }
  // CDN_FILEOK arrives when the user accepts a file, so the count is read at that point.
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lparam)->code == CDN_FILEOK) {
    auto* state = reinterpret_cast<OpenState*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
    BOOL ok = FALSE;
    UINT n = GetDlgItemInt(panel, k_count_id, &ok, FALSE);
    // An empty, unreadable or zero count becomes 1. Example: "0" gives 1 and "25" gives 25.
    if (state) state->count = ok && n >= 1 ? static_cast<int32_t>(std::min<UINT>(n, 999999999)) : 1;
  }
  // Returning 0 lets the dialog go on with its own handling and accept the file.
  return 0;
}

}  // namespace

std::optional<ShortcutTarget> resolve_shortcut(const std::u16string& path) {
  // Only a name ending in ".LNK", compared in upper case, is taken for a shortcut.
  if (!ends_with(ascii_upper(path), u".LNK")) return std::nullopt;
  // CoInitialize can fail when the thread already uses another apartment mode. Only a successful
  // call, S_FALSE included, is balanced with CoUninitialize.
  HRESULT init = CoInitialize(nullptr);
  std::optional<ShortcutTarget> out;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      if (SUCCEEDED(file->Load(dialogs::wide(path), STGM_READ))) {
        wchar_t target[MAX_PATH] = {}, arguments[1024] = {};
        // A shortcut with an empty target gives no result.
        if (SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0)) && target[0]) {
          // The buffer starts zeroed, so a failed call leaves the arguments empty.
          link->GetArguments(arguments, 1024);
          out = ShortcutTarget{reinterpret_cast<char16_t*>(target), reinterpret_cast<char16_t*>(arguments)};
        }
      }
      file->Release();
    }
    link->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return out;
}

std::optional<OpenChoice> open_script_dialog(HWND owner) {
  dialogs::DialogTemplate panel = panel_template();
  std::u16string folder;
  // Each shortcut to a folder reopens the dialog in that folder; after 16 such rounds the function
  // gives up.
  for (int round = 0; round < 16; ++round) {
    wchar_t file[MAX_PATH * 4] = {};
    OpenState state;
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    // With OFN_ENABLETEMPLATEHANDLE, hInstance holds the in-memory panel template, not a module.
    ofn.hInstance = reinterpret_cast<HINSTANCE>(const_cast<DLGTEMPLATE*>(panel.get()));
    ofn.lpstrFilter = k_filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH * 4;
    // The folder string outlives the call, so the wide pointer stays valid while the dialog is
    // open.
    ofn.lpstrInitialDir = folder.empty() ? nullptr : dialogs::wide(folder);
    // OFN_NODEREFERENCELINKS returns the ".lnk" file itself, so resolve_shortcut can decide
    // between a folder and a file.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE | OFN_NODEREFERENCELINKS |
                OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ofn.lpfnHook = open_hook;
    ofn.lCustData = reinterpret_cast<LPARAM>(&state);
    if (!GetOpenFileNameW(&ofn)) return std::nullopt;
    std::u16string chosen = reinterpret_cast<char16_t*>(file);
    if (std::optional<ShortcutTarget> target = resolve_shortcut(chosen)) {
      DWORD attributes = GetFileAttributesW(dialogs::wide(target->path));
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        folder = target->path;
        continue;
      }
      // Target and arguments, joined by a blank, form the spec the caller parses.
      chosen = target->path + (target->arguments.empty() ? u"" : u" " + target->arguments);
    }
    // The count comes from the hook, or is 1 if it never stored one.
    return OpenChoice{chosen, state.count};
  }
  return std::nullopt;
}

std::optional<std::u16string> save_script_dialog(HWND owner) {
  wchar_t file[MAX_PATH * 4] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = k_filter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH * 4;
  ofn.lpstrDefExt = L"VSK";
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  if (!GetSaveFileNameW(&ofn)) return std::nullopt;
  std::u16string path = reinterpret_cast<char16_t*>(file);
  // Any extension in the file-name part is replaced by ".VSK". Example: "C:\a.b\rec.txt" becomes
  // "C:\a.b\rec.VSK". For "C:\a.b\rec" the dot lies before the last slash, so the name is kept and
  // gets ".VSK".
  size_t dot = path.find_last_of(u'.');
  size_t slash = path.find_last_of(u"\\/");
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) path.erase(dot);
  return path + u".VSK";
}

}  // namespace vesk::host
#endif
