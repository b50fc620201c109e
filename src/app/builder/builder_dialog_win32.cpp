// The executable builder's dialog, laid out in code.
#ifdef _WIN32
#include <windows.h>
#include "app/builder/builder_dialog.h"

#include <commdlg.h>

#include <array>
#include <iterator>

#include "app/dialogs/dialog_template.h"
#include "support/messages.h"

namespace vesk::builder {
namespace {

using dialogs::ItemClass;

// Command ids for the dialog's items. The script and output items take 100 to 103, the five flag
// check boxes take 110 to 114, and the four inherited edits take 120 to 123, so the ranges do not
// overlap. Every static text and group box shares k_label, so no code looks them up by id.
enum : WORD {
  k_script = 100, k_script_browse, k_output, k_output_browse,
  k_flag_first = 110,          // one check box per letter of k_flag_letters
  k_inherited_first = 120,     // one edit per inherited setting
  k_label = 0xFFFF,            // static texts nobody addresses
};
// Must equal the number of letters in k_flag_letters ("STILM"). Check box i, caption i and letter
// i all go by the same index.
constexpr int k_flag_count = 5;
constexpr MessageId k_flag_captions[k_flag_count] = {MessageId::BuilderFlagS, MessageId::BuilderFlagT,
                                                     MessageId::BuilderFlagI, MessageId::BuilderFlagL,
                                                     MessageId::BuilderFlagM};
constexpr MessageId k_inherited_captions[] = {MessageId::BuilderPosition, MessageId::BuilderStopKey,
                                              MessageId::BuilderLogLines, MessageId::BuilderFont};
// Adding an inherited setting without a caption fails to compile here. The layout loop below still
// counts 4 rows on its own.
static_assert(std::size(k_inherited_captions) == std::tuple_size_v<InheritedSettings>);

const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The buffer holds the length plus one for the terminating null. Building the result from c_str()
// drops any unused trailing zeros; for "ab", the length is 2 and the buffer is 3.
std::u16string item_text(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
  GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
  return std::u16string(reinterpret_cast<const char16_t*>(text.c_str()));
}

// Positions and sizes are in dialog units on a 260 by 238 dialog. The 23 equals the number of
// t.item calls below: 6 for script and output, 1 + 5 for the options box, 1 + 8 for the inherited
// box, and 2 buttons.
dialogs::DialogTemplate layout() {
  constexpr DWORD edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  dialogs::DialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 260, 238, 23,
                            message(MessageId::BuilderTitle));
  t.item(SS_LEFT, 7, 7, 190, 9, k_label, ItemClass::Static, message(MessageId::BuilderScript));
  t.item(edit, 7, 17, 190, 12, k_script, ItemClass::Edit, u"");
  t.item(BS_PUSHBUTTON | WS_TABSTOP, 200, 16, 53, 14, k_script_browse, ItemClass::Button,
         message(MessageId::BuilderBrowse));
  t.item(SS_LEFT, 7, 34, 190, 9, k_label, ItemClass::Static, message(MessageId::BuilderOutput));
  t.item(edit, 7, 44, 190, 12, k_output, ItemClass::Edit, u"");
  t.item(BS_PUSHBUTTON | WS_TABSTOP, 200, 43, 53, 14, k_output_browse, ItemClass::Button,
         message(MessageId::BuilderBrowse));
  t.item(BS_GROUPBOX, 7, 62, 246, 74, k_label, ItemClass::Button, message(MessageId::BuilderOptions));
  // The check boxes sit at y 74, 86, 98, 110 and 122, so the last one ends at 132, inside the
  // group box that spans 62 to 136.
  for (int i = 0; i < k_flag_count; ++i)
    t.item(BS_AUTOCHECKBOX | WS_TABSTOP, 14, static_cast<short>(74 + i * 12), 232, 10,
           static_cast<WORD>(k_flag_first + i), ItemClass::Button, message(k_flag_captions[i]));
  t.item(BS_GROUPBOX, 7, 140, 246, 70, k_label, ItemClass::Button, message(MessageId::BuilderInherited));
  // The rows sit at y 152, 166, 180 and 194, so the last edit ends at 206, inside the box that
  // spans 140 to 210. Each label is 2 units lower so its text lines up with the edit's text.
  for (int i = 0; i < 4; ++i) {
    short y = static_cast<short>(152 + i * 14);
    t.item(SS_LEFT, 14, static_cast<short>(y + 2), 94, 9, k_label, ItemClass::Static,
           message(k_inherited_captions[i]));
    t.item(edit, 110, y, 136, 12, static_cast<WORD>(k_inherited_first + i), ItemClass::Edit, u"");
  }
  t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 146, 216, 50, 14, IDOK, ItemClass::Button, message(MessageId::BuilderBuild));
  t.item(BS_PUSHBUTTON | WS_TABSTOP, 203, 216, 50, 14, IDCANCEL, ItemClass::Button,
         message(MessageId::ButtonCancel));
  return t;
}

// With a script but no output, the output field shows the program beside it, so "C:\a\b.vsk" shows
// "C:\a\b.exe". take later stores that path as an explicit output. Letters are matched by case, so
// flags are expected upper-cased, as flag_letters returns them.
void fill(HWND dialog, const BuildOptions& options) {
  SetDlgItemTextW(dialog, k_script, wide(options.script));
  std::u16string output = options.output.empty() && !options.script.empty() ? program_path_for(options.script)
                                                                             : options.output;
  SetDlgItemTextW(dialog, k_output, wide(output));
  for (int i = 0; i < k_flag_count; ++i)
    if (options.flags.find(k_flag_letters[i]) != std::u16string::npos)
      CheckDlgButton(dialog, k_flag_first + i, BST_CHECKED);
  for (size_t i = 0; i < options.inherited.size(); ++i)
    SetDlgItemTextW(dialog, static_cast<int>(k_inherited_first + i), wide(options.inherited[i]));
}

// Every field of [options] is overwritten from the dialog. The inherited fields also go through
// parse_inherited's trimming, and any fields pushed past the fourth by a typed ";" are dropped.
void take(HWND dialog, BuildOptions& options) {
  options.script = item_text(dialog, k_script);
  options.output = item_text(dialog, k_output);
  options.flags.clear();
  for (int i = 0; i < k_flag_count; ++i)
    if (IsDlgButtonChecked(dialog, k_flag_first + i) == BST_CHECKED) options.flags += k_flag_letters[i];
  InheritedSettings inherited;
  for (size_t i = 0; i < inherited.size(); ++i) inherited[i] = item_text(dialog, static_cast<int>(k_inherited_first + i));
  // A ";" typed into a field would shift the fields after it.
  options.inherited = parse_inherited(inherited_text(inherited));
}

// A file chosen with the open or save dialog into the edit [id].
void browse(HWND dialog, int id, bool save) {
  // The current text is the starting file name. wcsncpy copies at most one character less than the
  // buffer, and the zeroed buffer keeps the terminator.
  wchar_t file[MAX_PATH * 4] = {};
  std::u16string current = item_text(dialog, id);
  wcsncpy(file, wide(current), MAX_PATH * 4 - 1);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = dialog;
  // Each filter literal embeds its own nulls, and the literal's implicit null ends the list.
  ofn.lpstrFilter = save ? L"Programs (*.exe)\0*.exe\0" : L"VSKScript Files (*.VSK)\0*.VSK\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH * 4;
  ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  ofn.lpstrDefExt = save ? L"exe" : L"vsk";
  // A cancelled or failed file dialog leaves both edits as they were.
  if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return;
  SetDlgItemTextW(dialog, id, file);
  // Picking a script always resets the output to the program beside it, replacing any output
  // chosen before.
  if (!save) SetDlgItemTextW(dialog, k_output, wide(program_path_for(reinterpret_cast<const char16_t*>(file))));
}

// The options pointer arrives as lparam only with WM_INITDIALOG, so it is kept in GWLP_USERDATA
// for IDOK. Cancel never calls take, which leaves [options] untouched.
INT_PTR CALLBACK dialog_procedure(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
      fill(dialog, *reinterpret_cast<BuildOptions*>(lparam));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK:
          take(dialog, *reinterpret_cast<BuildOptions*>(GetWindowLongPtrW(dialog, GWLP_USERDATA)));
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case k_script_browse: browse(dialog, k_script, false); return TRUE;
        case k_output_browse: browse(dialog, k_output, true); return TRUE;
        default: return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

// The template t must outlive the modal call, which returns only after EndDialog. The result is
// true only for IDOK.
bool show_builder_dialog(BuildOptions& options) {
  dialogs::DialogTemplate t = layout();
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), nullptr, dialog_procedure,
                                 reinterpret_cast<LPARAM>(&options)) == IDOK;
}

}  // namespace vesk::builder
#endif
