// The host on Windows: start-up, loading, the run sequence, the hand-over
// between instances, the tool menu and the exit.
#ifdef _WIN32
#include <windows.h>
#include "app/host/host.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>

#include "app/container/script_container.h"
#include "app/dialogs/balloon.h"
#include "app/dialogs/dialog_rules.h"
#include "app/dialogs/dialog_windows.h"
#include "app/dialogs/log_window.h"
#include "app/dialogs/popup_menu.h"
#include "app/dialogs/script_dialog_windows.h"
#include "app/dialogs/stop_form.h"
#include "app/host/build_step.h"
#include "app/host/file_dialogs.h"
#include "app/host/hot_keys.h"
#include "app/host/host_settings.h"
#include "app/host/launch_menu_win32.h"
#include "app/host/launcher_bar.h"
#include "app/host/launcher_options.h"
#include "app/host/options_dialog.h"
#include "app/host/recording.h"
#include "app/host/schedule_dialogs_win32.h"
#include "app/host/schedule_timers_win32.h"
#include "app/host/task_tray.h"
#include "app/settings/settings_file.h"
#include "builtins/com/com_bridge.h"
#include "builtins/core/dispatch.h"
#include "builtins/gui/clipboard.h"
#include "builtins/gui/input.h"
#include "builtins/gui/script_dialogs.h"
#include "builtins/gui/shell_functions.h"
#include "builtins/gui/window_control.h"
#include "engine/loader/assembly.h"
#include "engine/runtime/block_checks.h"
#include "engine/runtime/interpreter.h"
#include "engine/runtime/waiting.h"
#include "platform/platform.h"
#include "platform/text_file.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/utf.h"

namespace vesk::host {
namespace {

using dialogs::RunState;
using dialogs::wide;

// Settings section that holds the launcher's keys.
constexpr char16_t k_set[] = u"SET";
// Single-instance mutex names. The second one is tried only for a run-once process under
// NotMultiplex 2 or -2.
constexpr wchar_t k_mutex_name[] = L"_VESK_NIJYUKIDOU_NG_";
constexpr wchar_t k_mutex_name_2[] = L"_VESK_NIJYUKIDOU_NG2_";

constexpr char k_usage[] =
    "usage: vesk.exe                      the launcher bar\n"
    "       vesk.exe SCRIPT [PARAM...]    run SCRIPT once, then exit (\"-R3\" runs it three times)\n"
    "       vesk.exe /k SCRIPT [PARAM...] hand SCRIPT to a running launcher, which runs it\n"
    "       vesk.exe /l SCRIPT            hand SCRIPT to a running launcher, which loads it\n"
    "       vesk.exe /NI SCRIPT ...       run once without a task-bar button\n"
    "       vesk.exe /rec PATH            record at once; the stop button saves the\n"
    "                                     recording as PATH (with \".VSK\") and exits\n"
    "       vesk.exe /a SCRIPT [OUT]      write SCRIPT as an enciphered script\n"
    "       vesk.exe /_exe_bild SCRIPT DIR  for Vsk2Exe.exe: write SCRIPT with its included\n"
    "                                     files, enciphered, as DIR\\$VSK_TEMP$.VSK (or the\n"
    "                                     message as DIR\\$VSK_TEMP$.ERR)\n"
    "       vesk.exe /unattended ...      for schedulers and build servers: a script error\n"
    "                                     goes to the log file and to standard error\n"
    "                                     instead of a dialog, and the exit code says so\n"
    "\n"
    "Exit codes of a run: the value of EXITEXIT, else 0. With /unattended a script\n"
    "error gives 1 and a script that cannot be found 2. Dialogs that the\n"
    "script itself opens (MSGBOX, INPUT, SLCTBOX) still wait for an answer.\n";

// Writes [text] as UTF-8 lines to standard error (or output), when the
// process has one.
void write_std(DWORD which, std::u16string_view text) {
  // A process with no standard handle writes nothing.
  HANDLE handle = GetStdHandle(which);
  if (!handle || handle == INVALID_HANDLE_VALUE) return;
  std::string bytes = utf16_to_utf8(text);
  // Each call writes one line.
  bytes += "\r\n";
  DWORD written = 0;
  WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

RECT primary_work_area() {
  // Starts as the full screen. SPI_GETWORKAREA narrows it to the area the task bar leaves free; if
  // that call fails, the screen size stays.
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

std::u16string number_text(int64_t n) {
  // to_string yields only '-' and ASCII digits, so widening char by char is exact.
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The program's embedded resource [name] of type "TEXT", as text.
std::optional<std::u16string> text_resource(const wchar_t* name) {
  // A null module means the running executable. This is where the embedded script, its flags and
  // inherited settings are looked for.
  HRSRC found = FindResourceW(nullptr, name, L"TEXT");
  if (!found) return std::nullopt;
  HGLOBAL loaded = LoadResource(nullptr, found);
  DWORD size = SizeofResource(nullptr, found);
  // Resource bytes are not null-terminated, so the size bounds the copy.
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!bytes) return std::nullopt;
  return decode_text_bytes(std::string(bytes, size)).text;
}

std::u16string program_path() {
  wchar_t path[MAX_PATH * 2] = {};
  // A path longer than the buffer is truncated.
  GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  return reinterpret_cast<char16_t*>(path);
}

}  // namespace

// The interpreter reports output and errors through RunOutput and opens script dialogs through
// ScriptDialogs. run() owns the message loop that drives both.
class Host final : public RunOutput, public gui::ScriptDialogs {
 public:
  // m_mode starts as the command line's mode but can change: an embedded script forces Bar, and a
  // hand-over becomes Bar or HandOverRun.
  explicit Host(const CommandLine& line) : RunOutput(true), m_line(line), m_mode(line.mode) {}

  int run();

  // --- RunOutput ---
  void print_line(const std::u16string& text) override { m_log->print(text); }
  void show_error(const std::u16string& text, const std::u16string& location) override;
  bool ask_abort(const std::u16string& text, bool ok_only) override;
  void log_error(const std::u16string& line) override { m_log->log_error(line); }
  // The check pass's warning is a line of the log window; the run goes on.
  void warn(const std::u16string& text, const std::u16string& location) override { m_log->print(text + u"  " + location); }
  // Paused only while the stop form is in its Paused state.
  bool paused() const override { return m_stop && m_stop->state() == RunState::Paused; }
  // m_log is null until create_windows has run.
  bool log_dirty() const override { return m_log && m_log->dirty(); }
  void write_log() override { m_log->write_file(); }

  // --- ScriptDialogs ---
  int32_t message_box(Interpreter&, const gui::DialogLook& look, const gui::MessageBoxRequest& r) override {
    return dialogs::show_message_box(look, r);
  }
  std::optional<std::u16string> input_box(Interpreter&, const gui::DialogLook& look,
                                          const gui::InputRequest& r) override {
    return dialogs::show_input_box(look, r);
  }
  gui::SelectResult select_box(Interpreter&, const gui::DialogLook& look, const gui::SelectRequest& r) override {
    return dialogs::show_select_box(look, r);
  }
  void balloon(Interpreter&, const gui::DialogLook& look, int32_t slot, const gui::BalloonRequest& r) override {
    m_balloons.show(slot, look, r);
  }
  int32_t popup_menu(Interpreter&, const std::u16string& items, int32_t x, int32_t y) override {
    // The menu is owned by the bar window.
    return m_popup.show(m_bar->window(), items, x, y);
  }
  void stop_form(Interpreter&, bool show, int32_t x, int32_t y, int count) override;
  void log_print(Interpreter&, bool show, int32_t x, int32_t y, int32_t w, int32_t h, int count) override {
    m_log->log_print(show, x, y, w, h, count);
  }

 private:
  // One-shot processes close after their run; see k_msg_run_command_line.
  bool one_shot() const { return m_mode == LaunchMode::RunOnce || m_embedded; }
  void create_windows();
  void write_settings_defaults();
  void place_bar();
  bool first_showing();
  bool single_instance_check();
  void build_step();
  void resume();
  void notify(const std::u16string& text, bool beep = true);
  bool load_spec(const std::u16string& spec, SpecSeparator separator, bool hand_over = false);
  void play();
  void restart_program();
  void run_script();
  void enter_running();
  void leave_running();
  void stop_pressed();
  void tool_menu(POINT at);
  void tool_command(UINT id);
  void start_tool(const std::u16string& program, const std::u16string& arguments);
  void load_pressed();
  void save_pressed();
  void dropped(const std::u16string& path);
  void private_message(UINT msg, WPARAM wparam, LPARAM lparam);
  void outcom_timer();
  void close();
  bool register_hot_key(int32_t id, std::u16string_view key, std::u16string_view fallback);
  bool register_launcher_hot_key(HotKeyId id);
  void apply_options();
  void show_options();
  void into_tray();
  void out_of_tray();
  void tray_icon(UINT event);
  void hot_key(int32_t id);
  void wait_for_release(HotKeyId id);
  void tell_others_stop_key();
  void apply_log_options();
  int exit_code_of_run() const;
  void start_launch_menu_and_schedules();
  void play_launch_script(const std::u16string& spec, bool by_schedule);
  // Schedules wait while a run, pause or recording is under way, or while a launcher dialog is
  // open.
  bool launcher_busy() const { return m_stop->state() != RunState::Idle || m_dialog_open; }
  void edit_launch_menu();
  void edit_schedules();
  void start_recording(bool by_key);
  void record_timer();
  void stop_recording();
  bool save_recorded(const std::u16string& path);

  CommandLine m_line;
  LaunchMode m_mode;
  std::u16string m_program_folder;
  std::u16string m_start_folder;  // the current folder at start-up
  // Set when the executable carries a non-blank ADDSCRIPT resource.
  bool m_embedded = false;
  std::u16string m_embedded_flags;
  // Run-text lines of that resource; they are assembled again on each play.
  std::vector<std::u16string> m_embedded_text;
  std::unique_ptr<LauncherBar> m_bar;
  std::unique_ptr<TaskTray> m_tray;
  std::unique_ptr<dialogs::StopForm> m_stop;
  std::unique_ptr<dialogs::LogWindow> m_log;
  dialogs::Balloons m_balloons;
  dialogs::PopupMenu m_popup;
  std::unique_ptr<Interpreter> m_interpreter;
  std::unique_ptr<LaunchMenu> m_launch;
  std::unique_ptr<ScheduleTimers> m_schedules;
  std::unique_ptr<Recording> m_recording;
  bool m_dialog_open = false;  // a dialog of the launcher (not of a script) is open
  bool m_resumed_run = false;  // a restart handed this launcher a run to resume
  std::u16string m_resumed_queue;  // the schedule queue a restart handed over

  // Path, parameters and repeat count of the loaded script.
  ScriptSpec m_script;
  // The spec exactly as given. It is kept for restart's resume section and for play_launch_script
  // to reload.
  std::u16string m_last_spec;
  std::u16string m_caption = u"VESK Pro";
  // Lines of the last recording; they run when no script is loaded.
  std::vector<std::u16string> m_recorded;
  bool m_loaded = false;
  // Set by a hand-over that asks to run; outcom_timer plays once the launcher is idle.
  bool m_pending_play = false;
  bool m_closing = false;
  // A close asked for during a run; play closes once the run ends.
  bool m_close_after_run = false;
  // Each run or recording registers the stop key and clears this when it unregisters the key.
  bool m_stop_key_registered = false;
  bool m_in_tray = false;
  bool m_options_open = false;
  bool m_run_failed = false;
  bool m_load_failed = false;
  bool m_not_found = false;  // the script named could not be found
  // Passed to PostQuitMessage and returned by run().
  int m_exit_code = 0;
  // Held from single_instance_check until close, so a later instance sees the name as taken.
  HANDLE m_mutex = nullptr;
  // The first message of the build step, which is never shown.
  std::u16string m_build_message;
};

// --- start-up ---

int Host::run() {
  // Help only prints the usage. With no standard output, as when started from the shell, it shows
  // a box instead.
  if (m_line.help) {
    write_std(STD_OUTPUT_HANDLE, u16(k_usage));
    if (!GetStdHandle(STD_OUTPUT_HANDLE)) MessageBoxW(nullptr, wide(u16(k_usage)), L"VESK", MB_OK);
    return 0;
  }
  // A single-threaded apartment for the UI thread; it is undone at the end only if it succeeded.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  m_program_folder = platform::program_directory();
  m_start_folder = platform::current_directory();
  SettingsFile& settings = process_settings();
  settings.start_up();
  bool japanese = platform::system_language_is_japanese();
  set_message_language_japanese(japanese);
  dialogs::environment().japanese = japanese;

  // A non-blank ADDSCRIPT makes this an embedded runner whatever the command line says.
  if (std::optional<std::u16string> script = text_resource(L"ADDSCRIPT"); script && !trim_blanks(*script).empty()) {
    m_embedded = true;
    m_mode = LaunchMode::Bar;
    // The flag letters I, S, T, L and M are each tested further down.
    m_embedded_flags = text_resource(L"ADDFLG").value_or(u"");
    // The executable builder stores the assembled run text, enciphered.
    m_embedded_text = split_lines(*script);
    std::u16string refused;
    // The container reader reports a refusal through the second callback.
    read_script_container(m_embedded_text, u"ADDSCRIPT",
                          {nullptr, [&refused](const std::u16string& text) { refused = text; }});
    // Anything else in the resource is no script this program can run:
    // it would run nothing and end as if it had succeeded.
    if (refused.empty() && !loader::is_run_text(m_embedded_text))
      refused = message(MessageId::ContainerUnknownVersion, u"ADDSCRIPT");
    if (!refused.empty()) {
      notify(refused);
      if (SUCCEEDED(com)) CoUninitialize();
      // Unattended, a refused script exits with 2, as a missing one does.
      return m_line.unattended ? 2 : 0;
    }
    // The command line becomes the embedded script's parameters after CR is turned into LF; empty
    // parts are skipped.
    for (std::u16string& p : split_lines(replace_all(m_line.spec, u'\r', u'\n')))
      if (!p.empty()) m_script.params.push_back(p);
  }
  // Flag I: settings are only read.
  if (m_embedded && m_embedded_flags.find(u'I') != std::u16string::npos) settings.set_read_only(true);
  int mode = static_cast<int>(m_mode);
  // Probed only for modes whose enum value is at most 5, and never for run-once or embedded
  // processes.
  if (mode <= 5 && m_mode != LaunchMode::RunOnce && !m_embedded) settings.probe();

  create_windows();
  // With embedded_only the bar stays invisible and nothing is shown or run, but the message loop
  // still runs.
  if (m_line.embedded_only) {
    m_bar->make_invisible();
  } else {
    write_settings_defaults();
    // A false answer posts the quit, so the loop below ends at once.
    if (!first_showing()) {
      close();
    }
  }
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 on error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The bar can take a key before translation and dispatch.
    if (m_bar && m_bar->preview_key(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Dialog calls are disconnected before the interpreter is destroyed, so none can reach Host
  // afterwards.
  gui::install_script_dialogs(nullptr);
  // Released while COM is still initialised, before CoUninitialize.
  m_interpreter.reset();
  if (SUCCEEDED(com)) CoUninitialize();
  return m_exit_code;
}

void Host::create_windows() {
  // The bar's events are all routed back into Host methods.
  LauncherEvents events;
  events.pressed = [this](BarButton b) {
    switch (b) {
      case BarButton::Load: load_pressed(); break;
      case BarButton::Save: save_pressed(); break;
      case BarButton::Play: play(); break;
      case BarButton::Rec: start_recording(false); break;
      // The tool button acts through the tool_menu event, not here.
      case BarButton::Tool: break;
    }
  };
  events.tool_menu = [this](POINT p) { tool_menu(p); };
  events.dropped = [this](const std::u16string& path) { dropped(path); };
  events.private_message = [this](UINT m, WPARAM w, LPARAM l) { private_message(m, w, l); };
  events.timer = [this] { outcom_timer(); };
  events.closing = [this] { close(); };
  events.hot_key = [this](int32_t id) { hot_key(id); };
  events.record_timer = [this] { record_timer(); };
  events.record_key = [this] { start_recording(true); };
  // The bar comes first: the tray, the stop form, the recorder and the log window all refer to its
  // window.
  m_bar = std::make_unique<LauncherBar>(std::move(events));
  dialogs::environment().launcher = m_bar->window();
  m_tray = std::make_unique<TaskTray>(m_bar->window());

  SettingsFile& settings = process_settings();
  dialogs::StopFormOptions options;
  // StopForm "1" keeps the stop form from ever showing.
  options.never_show = settings.read(k_set, u"StopForm") == u"1";
  // Flag S hides the stop form; flag T keeps it off the task bar.
  options.invisible = m_embedded && m_embedded_flags.find(u'S') != std::u16string::npos;
  options.no_task_bar = m_embedded && m_embedded_flags.find(u'T') != std::u16string::npos;
  m_stop = std::make_unique<dialogs::StopForm>(options, [this] { stop_pressed(); });
  // The recorder library: without it, or without its "Read_Rec", the
  // record button stays disabled and its key and hot key do nothing. A
  // stand-alone runner and "/kumikomi" have no recorder.
  if (!m_embedded && !m_line.embedded_only)
    m_recording = std::make_unique<Recording>(m_program_folder, OwnWindows{m_bar->window(), m_stop->window(), nullptr});
  // Rec is enabled only when a recorder exists and reports itself available.
  m_bar->enable(BarButton::Rec, m_recording && m_recording->available());

  // The log file: the program's file name with ".Log", upper-cased, beside
  // the settings (or the program); the settings' LogPath replaces it.
  std::u16string exe = file_name_of(program_path());
  size_t dot = exe.find_last_of(u'.');
  // Example: "vesk.exe" gives "VESK.LOG" and "a.b.exe" gives "A.B.LOG". A name with no dot gets
  // ".LOG" appended whole.
  std::u16string log_name = ascii_upper((dot == std::u16string::npos ? exe : exe.substr(0, dot)) + u".Log");
  std::u16string log_path = settings.read(k_set, u"LogPath");
  if (log_path.empty())
    log_path = (settings.in_app_data() ? default_settings_places().app_data_folder : m_program_folder) + u"\\" + log_name;
  // Flag L: the log is not written to a file.
  bool writes_file = !(m_embedded && m_embedded_flags.find(u'L') != std::u16string::npos);
  m_log = std::make_unique<dialogs::LogWindow>(log_path, writes_file);
  m_log->set_line_limit_text(settings.read(k_set, u"LogLines"));
  // The log window asks for the bar's rectangle through this callback when it needs it.
  m_log->set_bar_rect_source([this] {
    RECT r;
    GetWindowRect(m_bar->window(), &r);
    return r;
  });

  // The interpreter reports to this Host, which is RunOutput.
  m_interpreter = std::make_unique<Interpreter>(*this);
  install_core_builtins(*m_interpreter);
  vesk::com::bridge().set_timer_hold([this](bool on) { m_bar->hold_timer(on); });
  gui::install_script_dialogs(this);
  Interpreter& in = *m_interpreter;
  // The interpreter's cleanup calls these steps after a load failure and after each run.
  in.set_cleanup_step(CleanupStep::Balloons, [this] { m_balloons.close_all(); });
  in.set_cleanup_step(CleanupStep::LogFile, [this] { m_log->write_file(); });
  in.set_cleanup_step(CleanupStep::OptionEffects, [this] { m_log->end_run_options(); });
  in.set_cleanup_step(CleanupStep::PopupMenu, [this] { m_popup.release(); });

  LaunchHost launch;
  // Launch-menu messages and plays go through the same paths as the bar's.
  launch.notify = [this](const std::u16string& text) { notify(text); };
  launch.play_script = [this](const std::u16string& spec, bool by_schedule) { play_launch_script(spec, by_schedule); };
  launch.edit = [this] { edit_launch_menu(); };
  m_launch = std::make_unique<LaunchMenu>(settings, std::move(launch));
}

void Host::write_settings_defaults() {
  SettingsFile& settings = process_settings();
  int mode = static_cast<int>(m_mode);
  if (m_mode == LaunchMode::RunOnce) {
    // The tool-window style, without the app-window style, keeps the hidden bar off the task bar.
    if (settings.read(k_set, u"NotTaskBar") == u"1" || m_line.no_task_bar) {
      LONG_PTR ex = GetWindowLongPtrW(m_bar->window(), GWL_EXSTYLE);
      SetWindowLongPtrW(m_bar->window(), GWL_EXSTYLE, (ex & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    }
  } else if (m_embedded) {
    // An embedded runner's bar shrinks to a bare 1 x 1 popup. SWP_FRAMECHANGED makes the new style
    // take effect.
    SetWindowLongPtrW(m_bar->window(), GWL_STYLE, WS_POPUP);
    SetWindowPos(m_bar->window(), nullptr, 0, 0, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    write_inherited_settings(settings, text_resource(L"ADDINHER").value_or(u""));
  } else if (mode < 5) {
    RECT area = primary_work_area();
    SettingsDefaults defaults;
    defaults.position = number_text(area.right - 400) + u"," + number_text(area.bottom - 200);
    if (dialogs::environment().japanese) {
      // The sample in the "sample" folder is preferred to one beside the program; if neither
      // exists, no sample default is set.
      std::u16string sample = m_program_folder + u"\\sample\\サンプル.VSK";
      if (platform::file_exists(sample))
        defaults.japanese_sample = u".\\sample\\サンプル.VSK";
      else if (platform::file_exists(m_program_folder + u"\\サンプル.VSK"))
        defaults.japanese_sample = u".\\サンプル.VSK";
    }
    write_default_settings(settings, defaults);
  }
  if (mode < 5) place_bar();
  // Read again because the defaults above may have just written the value.
  m_log->set_line_limit_text(settings.read(k_set, u"LogLines"));
  m_log->set_font_text(settings.read(k_set, u"DefaultFont"));
}

void Host::place_bar() {
  if (m_embedded) return;
  int32_t x = 0, y = 0;
  // An unreadable position leaves the bar where it is.
  if (!read_position(process_settings().read(k_set, u"Position"), x, y)) return;
  RECT r;
  GetWindowRect(m_bar->window(), &r);
  // The rectangle keeps the bar's size and is moved onto a monitor.
  RECT placed = dialogs::keep_on_monitor({x, y, x + r.right - r.left, y + r.bottom - r.top});
  SetWindowPos(m_bar->window(), nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The first showing; false when the process is to close at once.
bool Host::first_showing() {
  // Modes that never show the bar, plus an embedded runner with flag S.
  bool invisible_bar = m_mode == LaunchMode::RunOnce || m_mode == LaunchMode::Encipher ||
                       m_mode == LaunchMode::BuildStep ||
                       (m_embedded && m_embedded_flags.find(u'S') != std::u16string::npos);
  if (invisible_bar) m_bar->make_invisible();
  switch (m_mode) {
    case LaunchMode::Record:
      // Posted, so recording starts from the message loop once it runs.
      PostMessageW(m_bar->window(), k_msg_record, 0, 0);
      return true;
    case LaunchMode::Encipher: {
      std::u16string input = parse_script_spec(m_line.spec, SpecSeparator::CarriageReturn,
                                               {m_program_folder, platform::current_directory(), false}).path;
      // With no second argument the enciphered file replaces the input.
      std::u16string output = m_line.second_argument.empty()
                                  ? input
                                  : spec_path_text(platform::absolute_path(m_line.second_argument));
      if (!write_script_container(input, output)) {
        notify(message(MessageId::HostFileNotFound) + input);
        m_exit_code = m_line.unattended ? 2 : 0;
      }
      // Enciphering ends the process either way.
      return false;
    }
    case LaunchMode::BuildStep:
      build_step();
      return false;
    default:
      break;
  }
  // A refused instance closes without showing anything.
  if (!single_instance_check()) return false;
  // Runs only after the single-instance check, so an instance that is about to close does not
  // consume the resume section.
  resume();
  bool tray_start = false;
  // Only the launcher modes get hot keys, the launch menu and schedules.
  if (!m_embedded && (m_mode == LaunchMode::Bar || m_mode == LaunchMode::HandOverRun)) {
    apply_options();
    start_launch_menu_and_schedules();
    tray_start = process_settings().read(k_set, u"TaskTrayStart") == u"1";
    // The tray start is posted, so it happens once the loop is running; otherwise the bar is made
    // topmost.
    if (tray_start)
      PostMessageW(m_bar->window(), k_msg_tray, 0, 0);
    else
      SetWindowPos(m_bar->window(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // A command-line or embedded run is posted, so it starts from the loop after the windows are up.
  if (!m_line.spec.empty() || m_embedded) PostMessageW(m_bar->window(), k_msg_run_command_line, 0, 0);
  if (!invisible_bar && !m_embedded && !tray_start) {
    ShowWindow(m_bar->window(), SW_SHOW);
    gui::activate_window(m_bar->window(), true);
  }
  return true;
}

// The executable builder's step: every message goes to the error file of
// the output folder instead of the screen.
void Host::build_step() {
  // The spec's parameters are dropped here; only the path is built.
  std::u16string input = parse_script_spec(m_line.spec, SpecSeparator::CarriageReturn,
                                           {m_program_folder, platform::current_directory(), false}).path;
  // The output folder defaults to the current folder.
  std::u16string folder = platform::absolute_path(m_line.second_argument.empty() ? u"." : m_line.second_argument);
  std::u16string failure = run_build_step(*m_interpreter, input, folder);
  // run_build_step can succeed while a message was still caught through notify, show_error or
  // ask_abort; that first message counts as the failure.
  if (failure.empty()) failure = m_build_message;
  if (failure.empty()) return;
  write_build_error(folder, failure);
  // Exit code 1 tells the builder to read the error file.
  m_exit_code = 1;
}

bool Host::single_instance_check() {
  SettingsFile& settings = process_settings();
  // Flag M: one instance per program file name. Example: "tool.exe" uses the name with "tool"
  // appended. An existing mutex ends this one quietly.
  if (m_embedded && m_embedded_flags.find(u'M') != std::u16string::npos) {
    std::u16string exe = file_name_of(program_path());
    std::u16string name = u"_EXE_VSK_NIJYU_NG_" + exe.substr(0, exe.find_last_of(u'.'));
    m_mutex = CreateMutexW(nullptr, FALSE, wide(name));
    if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
    return true;
  }
  if (m_mode == LaunchMode::HandOverRun || m_mode == LaunchMode::HandOverLoad) {
    HWND other = nullptr;
    // The first window of the launcher class other than this process's own bar.
    while ((other = FindWindowExW(nullptr, other, k_launcher_class, nullptr)))
      if (other != m_bar->window()) break;
    if (other) {
      // Both base folders are the current one, so a relative path resolves from where this process
      // was started.
      ScriptSpec spec = parse_script_spec(m_line.spec, SpecSeparator::CarriageReturn,
                                          {platform::current_directory(), platform::current_directory(), true});
      settings.write(k_set, u"SetFile", spec.path);
      // The path goes through the SetFile setting. wparam 1 asks the other launcher to run the
      // script, 0 only to load it; this process then ends.
      PostMessageW(other, k_msg_hand_over, m_mode == LaunchMode::HandOverRun ? 1 : 0, 0);
      return false;
    }
    if (m_mode == LaunchMode::HandOverLoad) {
      // No launcher runs: this one becomes it and only loads the script.
      load_spec(m_line.spec, SpecSeparator::CarriageReturn, true);
      m_line.spec.clear();
    }
    // Without another launcher, this one becomes the launcher, and it runs the spec if one is
    // left.
    m_mode = LaunchMode::Bar;
    if (!m_line.spec.empty()) {
      m_mode = LaunchMode::HandOverRun;
    }
  }
  std::u16string rule = settings.read(k_set, u"NotMultiplex");
  // The check always applies to the launcher modes. For run-once it applies only when NotMultiplex
  // is 1, -1, 2 or -2.
  bool check = m_mode == LaunchMode::Bar || m_mode == LaunchMode::HandOverRun ||
               (m_mode == LaunchMode::RunOnce && (rule == u"1" || rule == u"-1" || rule == u"2" || rule == u"-2"));
  if (!check || m_embedded) return true;
  // CreateMutexW opens an existing mutex and reports ERROR_ALREADY_EXISTS, which tells whether
  // another instance holds the name.
  m_mutex = CreateMutexW(nullptr, FALSE, k_mutex_name);
  bool duplicate = GetLastError() == ERROR_ALREADY_EXISTS;
  // Under 2 or -2 a run-once process may go on under the second name when the first is taken. A
  // further one, finding both taken, is refused.
  if (duplicate && m_mode == LaunchMode::RunOnce && (rule == u"2" || rule == u"-2")) {
    CloseHandle(m_mutex);
    m_mutex = CreateMutexW(nullptr, FALSE, k_mutex_name_2);
    duplicate = GetLastError() == ERROR_ALREADY_EXISTS;
  }
  if (!duplicate) return true;
  // A rule starting with "-" refuses silently; the others show a message without a beep.
  if (!starts_with(rule, u"-")) notify(message(MessageId::HostMultiplex), false);
  return false;
}

// The resume section that a restart left: the log window's bounds and
// caption and the last spec; erased once read.
void Host::resume() {
  SettingsFile& settings = process_settings();
  std::u16string refile = settings.read(u"EXTR_SECTION", u"COM_REFILE");
  // Without a resume section nothing is resumed.
  if (refile.empty()) return;
  std::vector<std::u16string> fields;
  size_t start = 0;
  // The first six comma-ended fields are read, and the rest, commas included, is the last spec.
  // Example: "1,10,20,300,200,Log,C:\a.VSK -R2" gives the log at (10,20), 300 x 200, captioned
  // "Log", and the spec "C:\a.VSK -R2".
  for (int i = 0; i < 6; ++i) {
    size_t comma = refile.find(u',', start);
    if (comma == std::u16string::npos) break;
    fields.push_back(refile.substr(start, comma - start));
    start = comma + 1;
  }
  if (fields.size() == 6) {
    std::u16string last_spec = refile.substr(start);
    int32_t values[4] = {};
    // A field that is not a number reads as 0.
    for (int i = 0; i < 4; ++i) values[i] = static_cast<int32_t>(std::wcstol(wide(fields[1 + i]), nullptr, 10));
    SetWindowPos(m_log->window(), nullptr, values[0], values[1], values[2], values[3], SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextW(m_log->window(), wide(fields[5]));
    // The spec runs again only if it loads, the first field is not "0" and the command line names
    // no script. restart_program writes "1".
    if (!m_embedded && !last_spec.empty() && load_spec(last_spec, SpecSeparator::Blank) && fields[0] != u"0" &&
        m_line.spec.empty()) {
      m_line.spec = last_spec;
      m_resumed_run = true;
    }
  }
  m_resumed_queue = settings.read(u"EXTR_SECTION", u"COM_RESCJULE");
  // The whole section goes, so the resume happens once.
  settings.remove(u"EXTR_SECTION", u"");
}

void Host::notify(const std::u16string& text, bool beep) {
  // In the build step only the first message is kept, for the error file.
  if (m_mode == LaunchMode::BuildStep) {
    if (m_build_message.empty()) m_build_message = text;
    return;
  }
  if (beep) MessageBeep(MB_ICONEXCLAMATION);
  // Unattended, messages go to standard error and never wait for a click.
  if (m_line.unattended) {
    write_std(STD_ERROR_HANDLE, text);
    return;
  }
  gui::MessageBoxRequest request;
  request.text = text;
  request.buttons = 1;
  dialogs::show_message_box({u"VESK", {}, 0, -1}, request);
}

// --- loading ---

bool Host::load_spec(const std::u16string& spec, SpecSeparator separator, bool hand_over) {
  ScriptSpec parsed;
  // Parsing can throw; the message is prefixed and the current script stays.
  try {
    parsed = parse_script_spec(spec, separator, {m_program_folder, platform::current_directory(), hand_over});
  } catch (const std::exception& e) {
    notify(u"SetFnCrntDir:" + u16(e.what()));
    return false;
  }
  parsed.path = platform::absolute_path(parsed.path);
  if (!platform::file_exists(parsed.path)) {
    notify(message(MessageId::HostFileNotFound) + parsed.path);
    // Remembered for exit code 2 under /unattended.
    m_not_found = true;
    return false;
  }
  m_script = std::move(parsed);
  m_last_spec = spec;
  m_loaded = true;
  // The script's folder becomes current, so its relative paths resolve there.
  platform::set_current_directory(folder_of(m_script.path));
  m_caption = file_name_of(m_script.path);
  SetWindowTextW(m_bar->window(), wide(m_caption));
  dialogs::environment().app_title = u"VESK - " + m_caption;
  m_bar->enable(BarButton::Play, true);
  // A loaded file is not a recording, so there is nothing to save.
  m_bar->enable(BarButton::Save, false);
  return true;
}

// --- the run sequence ---

void Host::play() {
  RunState state = m_stop->state();
  // A play while running or paused, from the button or a hot key, is ignored.
  if (state == RunState::Running || state == RunState::Paused) return;
  // Nothing to run: no script, no embedded text and no recording.
  if (!m_loaded && !m_embedded && m_recorded.empty()) return;
  // POFF(P_VESK_REEXEC) asks for the script again: in this process the
  // loop runs it once more; a fresh process of the program takes it over.
  for (;;) {
    enter_running();
    // The stop key is held only for the length of each run.
    m_stop_key_registered = register_launcher_hot_key(k_hot_key_stop);
    run_script();
    leave_running();
    if (m_stop_key_registered) {
      UnregisterHotKey(m_bar->window(), k_hot_key_stop);
      m_stop_key_registered = false;
      // Other launchers are told, so one that shares the key can take it back.
      tell_others_stop_key();
    }
    // With no request the loop ends. False runs the script again here; true hands over to a new
    // process.
    std::optional<bool> restart = gui::take_restart_request(*m_interpreter);
    if (!restart || m_closing) break;
    if (*restart) {
      restart_program();
      return;
    }
  }
  // A close asked for during the run happens now.
  if (m_close_after_run) close();
}

// Starts the program again with its own command line and the restart
// marker, leaving it the resume section (the log window's place and
// caption, and the last spec to run at once when the command line names
// none), and closes this process.
void Host::restart_program() {
  RECT log{};
  GetWindowRect(m_log->window(), &log);
  // Written in the format resume reads; the leading "1" makes the new process run the spec at
  // once. Example: a log at (10,20), 300 x 200, gives "1,10,20,300,200,caption,spec".
  std::u16string refile = u"1," + u16(std::to_string(log.left)) + u"," + u16(std::to_string(log.top)) + u"," +
                          u16(std::to_string(log.right - log.left)) + u"," +
                          u16(std::to_string(log.bottom - log.top)) + u"," + dialogs::window_text(m_log->window()) +
                          u"," + m_last_spec;
  process_settings().write(u"EXTR_SECTION", u"COM_REFILE", refile);
  if (m_schedules) m_schedules->save_for_restart();
  std::u16string command = reinterpret_cast<const char16_t*>(GetCommandLineW());
  // Anything from an earlier marker on is cut, and the marker is added once, so repeated restarts
  // do not pile markers up.
  if (size_t marker = command.find(k_reboot_marker); marker != std::u16string::npos) command.resize(marker);
  command = std::u16string(trim_blanks(command)) + u" " + k_reboot_marker;
  // The new process must not find this one's single-instance mutex.
  if (m_mutex) CloseHandle(m_mutex);
  m_mutex = nullptr;
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // It starts where this process started, so that a relative script path
  // of the command line names the same file.
  if (CreateProcessW(path, reinterpret_cast<wchar_t*>(command.data()), nullptr, nullptr, FALSE, 0, nullptr,
                     reinterpret_cast<const wchar_t*>(m_start_folder.c_str()), &startup, &process)) {
    // The new process is not waited for; its handles are closed at once.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // This process closes whether or not the new one started.
  close();
}

void Host::enter_running() {
  // A run-once process has no bar to swap, so only the state changes.
  if (m_mode == LaunchMode::RunOnce) {
    m_stop->set_state(RunState::Running);
    return;
  }
  ShowWindow(m_bar->window(), SW_HIDE);
  RECT bar;
  GetWindowRect(m_bar->window(), &bar);
  // The stop form takes the bar's place while the bar is hidden.
  m_stop->move_to(bar.left, bar.top);
  m_stop->enter(RunState::Running, m_caption);
}

void Host::apply_log_options() {
  const ScriptOptions& options = m_interpreter->program().options;
  dialogs::LogWindow& log = *m_log;
  // A negative value or an empty path means the script set nothing, so the launcher's setting
  // stays.
  if (options.log_file_mode >= 0) log.file().set_mode(options.log_file_mode);
  if (!options.log_path.empty()) log.file().set_path_override(options.log_path);
  if (options.log_lines >= 0) log.set_run_line_limit(options.log_lines);
}

void Host::run_script() {
  Interpreter& in = *m_interpreter;
  // Both flags feed exit_code_of_run.
  m_run_failed = m_load_failed = false;
  m_log->run_start();
  loader::FileTimes times;
  auto call_target = [&in](std::u16string_view target, std::u16string& error) { return in.call_target(target, error); };
  loader::Assembler assembler(times, call_target, decode_script_file);
  loader::AssemblyInput input;
  // Source order: embedded text, then the loaded file, then the recording.
  if (m_embedded)
    input.embedded = m_embedded_text;
  else if (m_loaded)
    input.script_path = m_script.path;
  else
    input.in_memory_script = m_recorded;
  try {
    loader::AssemblyResult assembled = assembler.assemble(input);
    // An assembly failure is logged and shown; nothing was loaded, so there is no cleanup.
    if (!assembled.ok) {
      m_load_failed = true;
      m_log->log_error(assembled.error);
      show_error(assembled.error, u"");
      return;
    }
    LoadError error;
    // A load or block-check failure is reported by the interpreter and then cleaned up.
    if (!in.load(assembled.run_text, error) || !check_blocks(in, error)) {
      m_load_failed = true;
      in.report_load_error(error);
      in.cleanup();
      return;
    }
    apply_log_options();
    // "-R3" gives three passes. A repeat of 0, as recording sets, or a negative one counts as 1.
    int32_t repeat = std::max(1, m_script.repeat);
    if (repeat > 1) in.reset_between_runs(true);
    for (int32_t pass = 0; pass < repeat; ++pass) {
      if (pass > 0) in.reset_between_runs(false);
      // Each pass starts back in the script's folder, since a run can change the current folder.
      if (m_loaded) platform::set_current_directory(folder_of(m_script.path));
      in.run_main(m_script.params);
      // A shown error ends the passes. So does a pending stop, unless exit_all() holds.
      if (in.error_shown() || (in.stop_pending() && !in.exit_all())) break;
    }
    m_run_failed = in.error_shown();
    m_exit_code = in.exit_code();
    in.cleanup();
  } catch (const std::exception& e) {
    show_error(u"pplay:" + u16(e.what()), u"");
    m_run_failed = true;
  }
}

void Host::leave_running() {
  // Eleven rounds of pumping plus 20 ms, about 220 ms, let messages left by the run be handled
  // before the launcher goes idle.
  for (int i = 0; i < 11; ++i) {
    platform::pump_messages();
    Sleep(20);
  }
  m_stop->enter(RunState::Idle, m_caption);
  // The bar comes back only in launcher use, when not closing and not in the tray.
  if (m_mode != LaunchMode::RunOnce && !m_embedded && !m_closing && !m_in_tray) {
    ShowWindow(m_bar->window(), SW_SHOW);
    m_bar->focus(BarButton::Play);
  }
  if (m_loaded) m_bar->enable(BarButton::Play, true);
}

int Host::exit_code_of_run() const {
  // Checked in order. Example: unattended, with an error and EXITEXIT 5, the result is 5, because
  // 1 replaces only a zero code.
  if (m_run_failed && m_line.web_recorder_script) return 9;
  if (m_line.unattended && m_not_found) return 2;
  if (m_line.unattended && (m_run_failed || m_load_failed) && m_exit_code == 0) return 1;
  return m_exit_code;
}

void Host::stop_pressed() {
  RunState state = m_stop->state();
  // Stop ends a recording or asks a run to stop; when idle it does nothing.
  if (state == RunState::Recording) stop_recording();
  if (state == RunState::Running || state == RunState::Paused) m_interpreter->request_stop();
}

void Host::show_error(const std::u16string& text, const std::u16string& location) {
  // The message box shows the location on a second line.
  std::u16string full = location.empty() ? text : text + u"\r" + location;
  if (m_mode == LaunchMode::BuildStep) {
    // Build step: only the first message is kept, with the location after two blanks.
    if (m_build_message.empty()) m_build_message = location.empty() ? text : text + u"  " + location;
    return;
  }
  if (m_line.unattended) {
    // Unattended: the text and the location go out as two lines.
    write_std(STD_ERROR_HANDLE, text);
    if (!location.empty()) write_std(STD_ERROR_HANDLE, location);
    return;
  }
  gui::MessageBoxRequest request;
  request.text = full;
  request.buttons = 1;
  request.plain = true;
  // The title the script set, if an interpreter exists.
  gui::DialogLook look{m_interpreter ? m_interpreter->program().options.dialog_title : u"", {}, 0, -1};
  dialogs::show_message_box(look, request);
}

bool Host::ask_abort(const std::u16string& text, bool ok_only) {
  // Build step: the message is kept and the answer is true, without asking.
  if (m_mode == LaunchMode::BuildStep) {
    if (m_build_message.empty()) m_build_message = text;
    return true;
  }
  if (m_line.unattended) {
    write_std(STD_ERROR_HANDLE, text);
    // Unattended: no one answers, so the result is ok_only itself.
    return ok_only;
  }
  gui::MessageBoxRequest request;
  request.text = text;
  request.buttons = ok_only ? 1 : 4 | 8;
  request.plain = true;
  int32_t answer = dialogs::show_message_box({}, request);
  return ok_only || answer == 4;
}

void Host::stop_form(Interpreter&, bool show, int32_t x, int32_t y, int count) {
  RECT bar;
  GetWindowRect(m_bar->window(), &bar);
  // The stop form also gets the bar's corner and the saved Position.
  m_stop->script_show(show, x, y, count, one_shot(), m_caption, {bar.left, bar.top},
                      process_settings().read(k_set, u"Position"));
}

// --- the bar's commands ---

void Host::load_pressed() {
  // Loading only while idle.
  if (m_stop->state() != RunState::Idle) return;
  std::optional<OpenChoice> choice = open_script_dialog(m_bar->window());
  if (!choice) return;
  std::u16string spec = choice->spec;
  // The count is added in the form load_spec parses, for example " -R3".
  if (choice->count > 1) spec += u" -R" + number_text(choice->count);
  load_spec(spec, SpecSeparator::Blank);
}

void Host::save_pressed() {
  // A disabled Save button means there is no recording to write.
  if (m_stop->state() != RunState::Idle || !m_bar->enabled(BarButton::Save)) return;
  if (m_recorded.empty()) {
    notify(message(MessageId::HostNoData));
    return;
  }
  std::optional<std::u16string> path = save_script_dialog(m_bar->window());
  if (!path) return;
  if (platform::file_exists(*path)) {
    gui::MessageBoxRequest request;
    request.text = message(MessageId::HostOverwrite);
    request.buttons = 4 | 8;
    // Any answer but 4 leaves the existing file alone.
    if (dialogs::show_message_box({u"VESK", {}, 0, -1}, request) != 4) return;
  }
  // A saved recording becomes the loaded script.
  if (save_recorded(*path)) load_spec(*path, SpecSeparator::Blank);
}

// The recorded script as plain text: ANSI when every character has its
// ANSI form, else UTF-8 without a byte order mark.
bool Host::save_recorded(const std::u16string& path) {
  // Lines end with CRLF, the last one included.
  std::u16string text;
  for (const std::u16string& line : m_recorded) text += line + u"\r\n";
  std::string ansi = platform::utf16_to_ansi(text);
  // A round trip through ANSI that gives back the same text loses nothing, so ANSI is used;
  // otherwise UTF-8.
  std::string bytes = platform::ansi_to_utf16(ansi) == text ? ansi : utf16_to_utf8(text);
  return platform::replace_file_bytes(path, bytes);
}

// The first dropped file: a shortcut is followed; only a ".VSK" file is
// loaded, and then run at once.
void Host::dropped(const std::u16string& path) {
  // Drops are taken only while idle.
  if (m_stop->state() != RunState::Idle) return;
  std::u16string file = path, spec = path;
  // A shortcut's target decides the extension test; the target and its arguments form the spec.
  if (std::optional<ShortcutTarget> target = resolve_shortcut(path)) {
    file = target->path;
    spec = target->path + (target->arguments.empty() ? u"" : u" " + target->arguments);
  }
  // The ".VSK" test ignores case.
  if (!ends_with(ascii_upper(file), u".VSK")) {
    notify(message(MessageId::HostNotVeskFile));
    return;
  }
  if (load_spec(spec, SpecSeparator::Blank)) play();
}

void Host::start_tool(const std::u16string& program, const std::u16string& arguments) {
  std::u16string path = m_program_folder + u"\\" + program;
  if (!platform::file_exists(path)) {
    notify(message(MessageId::HostExeNotFound) + path);
    return;
  }
  // The path is quoted, so blanks in the program folder survive.
  std::u16string command = u"\"" + path + u"\"" + (arguments.empty() ? u"" : u" " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, const_cast<wchar_t*>(wide(command)), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

// Tool menu IDs from 1 upward. Any other ID the menu returns belongs to the launch menu's entries.
enum ToolCommand : UINT {
  k_tool_tray = 1, k_tool_options, k_tool_set_lunch_menu, k_tool_webrec, k_tool_vsk2exe, k_tool_debugger,
  k_tool_help, k_tool_about, k_tool_exit
};

void Host::tool_menu(POINT at) {
  if (m_stop->state() != RunState::Idle) return;
  HMENU menu = CreatePopupMenu();
  HMENU lunch = CreatePopupMenu();
  m_launch->append_entries(lunch);
  // The separator before the edit entry appears only when entries exist.
  if (GetMenuItemCount(lunch) > 0) AppendMenuW(lunch, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(lunch, MF_STRING, k_tool_set_lunch_menu, wide(message(MessageId::MenuSetLunchMenu)));
  AppendMenuW(menu, MF_STRING, k_tool_tray,
              wide(message(m_in_tray ? MessageId::MenuOutOfTray : MessageId::MenuIntoTray)));
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  // Greyed while the options dialog is open.
  AppendMenuW(menu, MF_STRING | (m_options_open ? MF_GRAYED : 0), k_tool_options, wide(message(MessageId::MenuOptions)));
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  // In the tray the launch menu is the icon's left click.
  if (!m_in_tray) {
    AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(lunch), wide(message(MessageId::MenuLunchMenu)));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  } else {
    // In the tray the submenu is not attached, so it has to be destroyed here.
    DestroyMenu(lunch);
  }
  AppendMenuW(menu, MF_STRING, k_tool_webrec, wide(message(MessageId::MenuWebRec)));
  AppendMenuW(menu, MF_STRING, k_tool_vsk2exe, wide(message(MessageId::MenuVsk2Exe)));
  AppendMenuW(menu, MF_STRING, k_tool_debugger, wide(message(MessageId::MenuDebugger)));
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, k_tool_help, wide(message(MessageId::MenuHelp)));
  AppendMenuW(menu, MF_STRING, k_tool_about, wide(message(MessageId::MenuAbout)));
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, k_tool_exit, wide(message(MessageId::MenuExit)));
  // The menu's window has to be in the foreground, and WM_NULL is posted after it, so the menu
  // closes when the user clicks elsewhere.
  SetForegroundWindow(m_bar->window());
  // TPM_RETURNCMD returns the chosen ID instead of posting it; a dismissed menu gives 0.
  UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y,
                                                   m_bar->window(), nullptr));
  PostMessageW(m_bar->window(), WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (chosen) tool_command(chosen);
}

void Host::tool_command(UINT id) {
  // The loaded script's path in quotes, or nothing.
  std::u16string quoted = m_loaded ? u"\"" + m_script.path + u"\"" : u"";
  switch (id) {
    case k_tool_tray: m_in_tray ? out_of_tray() : into_tray(); break;
    case k_tool_options: show_options(); break;
    case k_tool_set_lunch_menu: edit_launch_menu(); break;
    case k_tool_webrec: start_tool(u"WebRec.exe", u""); break;
    // The builder tool gets " /O " and the script path only when a script is loaded.
    case k_tool_vsk2exe: start_tool(u"Vsk2Exe.exe", m_loaded ? u" /O " + quoted : u""); break;
    case k_tool_debugger: start_tool(u"vdebug.exe", quoted); break;
    case k_tool_help:
      if (!platform::file_exists(m_program_folder + u"\\vesk.chm"))
        notify(message(MessageId::HostFileNotFound) + m_program_folder + u"\\vesk.chm");
      else
        ShellExecuteW(m_bar->window(), L"open", wide(m_program_folder + u"\\vesk.chm"), nullptr, nullptr, SW_SHOWNORMAL);
      break;
    case k_tool_about: notify(message(MessageId::HostAbout), false); break;
    case k_tool_exit: close(); break;
    // IDs that are not tool commands go to the launch menu.
    default: m_launch->command(id); break;
  }
}

// --- messages ---

void Host::private_message(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == m_tray->taskbar_created()) {
    // The shell restarted and forgot the icon.
    if (m_in_tray && static_cast<int>(m_mode) < 2 && !m_embedded) m_tray->add(dialogs::window_text(m_bar->window()));
    return;
  }
  switch (msg) {
    case k_msg_tray:
      if (!m_in_tray) into_tray();
      return;
    case k_msg_tray_icon:
      tray_icon(static_cast<UINT>(lparam));
      return;
    case k_msg_run_command_line: {
      // An embedded runner has no spec to load.
      bool loaded = m_embedded || load_spec(m_line.spec, SpecSeparator::CarriageReturn);
      if (!loaded) {
        m_load_failed = true;
        // A run-once that cannot load exits with the code exit_code_of_run gives, for example 2
        // unattended when the file is missing.
        if (m_mode == LaunchMode::RunOnce) {
          m_exit_code = exit_code_of_run();
          close();
        }
        return;
      }
      play();
      // The same test as one_shot(): such processes close after their run.
      if (m_mode == LaunchMode::RunOnce || m_embedded) {
        m_exit_code = exit_code_of_run();
        close();
      }
      return;
    }
    case k_msg_record:
      // "/rec" with a path records at once; without one there is nothing
      // to record into.
      if (m_line.spec.empty() || !m_recording || !m_recording->available()) {
        close();
        return;
      }
      start_recording(true);
      return;
    case k_msg_schedules:
      // Posted from start_launch_menu_and_schedules, so schedules start after start-up.
      // m_resumed_run tells them whether a restart's run is pending.
      if (!m_schedules) return;
      m_schedules->load();
      m_schedules->start(m_resumed_run);
      return;
    case k_msg_stop_key_back:
      // Another launcher's run ended: when it shares this one's stop key,
      // the key is taken back.
      if (m_stop_key_registered) register_launcher_hot_key(k_hot_key_stop);
      return;
    case k_msg_hand_over: {
      SettingsFile& settings = process_settings();
      // Read and erased at once, so a hand-over happens only once. It is ignored while busy.
      std::u16string file = settings.read(k_set, u"SetFile");
      settings.remove(k_set, u"SetFile");
      if (file.empty() || m_stop->state() != RunState::Idle) return;
      // A run is not started inside this handler; outcom_timer plays it once the launcher is idle.
      if (load_spec(file, SpecSeparator::Blank) && wparam == 1) m_pending_play = true;
      return;
    }
    default:
      return;
  }
}

void Host::outcom_timer() {
  // Runs pending plays from the bar's timer, outside message handlers, and only while idle.
  if (m_pending_play && m_stop->state() == RunState::Idle) {
    m_pending_play = false;
    play();
  }
  if (m_schedules) m_schedules->window_tick();
}

void Host::close() {
  // A second close while closing does nothing.
  if (m_closing) return;
  RunState state = m_stop->state();
  // A recording ends without its lines: the hooks go with it.
  if (state == RunState::Recording && m_recording) m_recording->stop();
  if (state == RunState::Running || state == RunState::Paused) {
    // The run ends first; the close follows when it has.
    m_close_after_run = true;
    m_interpreter->request_stop();
    return;
  }
  m_closing = true;
  if (m_mutex) {
    // Released and closed, so a new instance can start.
    ReleaseMutex(m_mutex);
    CloseHandle(m_mutex);
    m_mutex = nullptr;
  }
  bool stop_key = m_stop_key_registered;
  // Every hot key ID the bar may hold is unregistered.
  for (int id : {9878, 9875, 9874, 9876, 9877}) UnregisterHotKey(m_bar->window(), id);
  if (stop_key) tell_others_stop_key();
  SettingsFile& settings = process_settings();
  bool was_in_tray = m_in_tray;
  // out_of_tray sees m_closing and does not show the bar again.
  if (m_in_tray) out_of_tray();
  if (m_mode == LaunchMode::Bar || m_mode == LaunchMode::HandOverRun) {
    RECT r;
    // An embedded runner's bar is 1 x 1, so the stop form's place is saved instead. A top above
    // -10000 is required before the position is written.
    GetWindowRect(m_embedded ? m_stop->window() : m_bar->window(), &r);
    if (r.top > -10000) settings.write(k_set, u"Position", number_text(r.left) + u"," + number_text(r.top));
    if (!m_embedded) settings.write(k_set, u"TaskTrayStart", was_in_tray ? u"1" : u"0");
  }
  m_log->write_file();
  // Posts WM_QUIT, which ends run()'s loop, and m_exit_code becomes the process's exit code.
  PostQuitMessage(m_exit_code);
}

// --- hot keys ---

bool Host::register_hot_key(int32_t id, std::u16string_view key, std::u16string_view fallback) {
  // Unregistered first, so registering the same ID again replaces the old key.
  UnregisterHotKey(m_bar->window(), id);
  std::optional<HotKey> hot = read_hot_key(process_settings().read(k_set, key), fallback);
  if (!hot) return false;
  // MOD_NOREPEAT: holding the key does not repeat the hot key.
  return RegisterHotKey(m_bar->window(), id, hot->modifiers | MOD_NOREPEAT, hot->virtual_key) != 0;
}

// Every 50 ms, up to 61 times: until neither the key nor a modifier of the
// hot key is held.
void Host::wait_for_release(HotKeyId id) {
  // At most 61 checks 50 ms apart, about 3 seconds.
  const LauncherHotKey* key = launcher_hot_key(id);
  std::optional<HotKey> hot = read_hot_key(process_settings().read(k_set, key->setting), key->fallback);
  if (!hot) return;
  for (int i = 0; i < 61; ++i) {
    // The high bit of GetAsyncKeyState means the key is down now.
    bool held = GetAsyncKeyState(static_cast<int>(hot->virtual_key)) & 0x8000;
    if ((hot->modifiers & MOD_ALT) && (GetAsyncKeyState(VK_MENU) & 0x8000)) held = true;
    if ((hot->modifiers & MOD_CONTROL) && (GetAsyncKeyState(VK_CONTROL) & 0x8000)) held = true;
    if ((hot->modifiers & MOD_SHIFT) && (GetAsyncKeyState(VK_SHIFT) & 0x8000)) held = true;
    if ((hot->modifiers & MOD_WIN) && ((GetAsyncKeyState(VK_LWIN) | GetAsyncKeyState(VK_RWIN)) & 0x8000)) held = true;
    if (!held) return;
    Sleep(50);
    // Messages are pumped while waiting, so windows keep responding.
    platform::pump_messages();
  }
}

// Registers [id] from its setting; a key that reads but that the system
// refuses (another program holds it) is named in the log window, since the
// user otherwise never learns why the key does nothing.
bool Host::register_launcher_hot_key(HotKeyId id) {
  const LauncherHotKey* key = launcher_hot_key(id);
  if (register_hot_key(id, key->setting, key->fallback)) return true;
  if (std::optional<HotKeyIndexes> indexes =
          read_hot_key_indexes(process_settings().read(k_set, key->setting), key->fallback))
    m_log->print(message(MessageId::HostHotKeyTaken, hot_key_text(*indexes)));
  return false;
}

// The hot keys that live as long as the launcher; the stop key is
// registered by each run from its setting.
void Host::apply_options() {
  // The play, record and tray keys. The launch-menu key is registered in
  // start_launch_menu_and_schedules.
  for (HotKeyId id : {k_hot_key_play, k_hot_key_rec, k_hot_key_tray}) register_launcher_hot_key(id);
}

void Host::show_options() {
  if (m_options_open) return;
  // The options dialog makes the launcher busy: due schedules wait.
  m_options_open = m_dialog_open = true;
  SettingsFile& settings = process_settings();
  std::optional<LauncherOptions> chosen =
      show_options_dialog(m_bar->window(), read_launcher_options(settings), [this](HWND owner) {
        // The schedule dialog opens from inside the options dialog; the timers reload if it was
        // accepted.
        if (show_schedule_dialog(owner, process_settings()) && m_schedules) m_schedules->load();
      });
  m_options_open = m_dialog_open = false;
  // Cancel writes and applies nothing.
  if (!chosen) return;
  write_launcher_options(settings, *chosen);
  apply_options();
}

// --- the task tray ---

void Host::into_tray() {
  ShowWindow(m_bar->window(), SW_HIDE);
  // Not topmost while hidden in the tray.
  SetWindowPos(m_bar->window(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  m_in_tray = true;
  // Without the icon the bar stays hidden; the hot keys still bring it back.
  m_tray->add(dialogs::window_text(m_bar->window()));
}

void Host::out_of_tray() {
  m_tray->remove();
  m_in_tray = false;
  if (m_closing) return;
  ShowWindow(m_bar->window(), SW_SHOW);
  gui::activate_window(m_bar->window(), true);
  // Back on top, as at start-up.
  SetWindowPos(m_bar->window(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The icon's mouse events, taken only while the launcher is idle.
void Host::tray_icon(UINT event) {
  // Ignored during runs, recordings and outside the tray.
  if (m_stop->state() != RunState::Idle || !m_in_tray) return;
  POINT at;
  GetCursorPos(&at);
  // A double click restores the bar, a left click opens the launch menu at the cursor, and a right
  // click opens the tool menu.
  if (event == WM_LBUTTONDBLCLK) {
    out_of_tray();
  } else if (event == WM_LBUTTONDOWN) {
    m_launch->pop_up_at(m_bar->window(), PopupPlace{PopupPlace::Cursor, at.x, at.y});
  } else if (event == WM_RBUTTONDOWN) {
    tool_menu(at);
  }
}

void Host::hot_key(int32_t id) {
  RunState state = m_stop->state();
  switch (id) {
    // During a run the stop form is brought forward before the stop is requested.
    case k_hot_key_stop:
      if (state == RunState::Recording) {
        stop_recording();
      } else if (state == RunState::Running || state == RunState::Paused) {
        gui::activate_window(m_stop->window(), true);
        m_interpreter->request_stop();
      }
      return;
    case k_hot_key_play:
      if (state == RunState::Running) {
        // A run-once process has no bar to swap, so only the state changes.
        if (m_mode == LaunchMode::RunOnce)
          m_stop->set_state(RunState::Paused);
        else
          m_stop->enter(RunState::Paused, m_caption);
        m_interpreter->notice_pause();
        gui::set_input_lock(*m_interpreter, false);
      } else if (state == RunState::Paused) {
        if (m_mode == LaunchMode::RunOnce)
          m_stop->set_state(RunState::Running);
        else
          m_stop->enter(RunState::Running, m_caption);
        gui::set_input_lock(*m_interpreter, true);
      } else if (state == RunState::Idle) {
        // The run starts only after the hot key's keys are let go, or after about 3 seconds.
        wait_for_release(k_hot_key_play);
        if (m_bar->enabled(BarButton::Play)) play();
      }
      return;
    case k_hot_key_rec:
      // Recording starts only from an enabled record button, which needs
      // the recorder.
      if (state == RunState::Idle && m_bar->enabled(BarButton::Rec)) {
        wait_for_release(k_hot_key_rec);
        start_recording(true);
      }
      return;
    case k_hot_key_tray:
      if (state == RunState::Idle) m_in_tray ? out_of_tray() : into_tray();
      return;
    case k_hot_key_lunch_menu:
      // Not while a launcher dialog is open.
      if (state == RunState::Idle && !m_dialog_open) {
        gui::activate_window(m_bar->window(), true);
        m_launch->pop_up(m_bar->window());
      }
      return;
    default:
      return;
  }
}

// An EnumWindows callback. Every other window of the launcher class gets k_msg_stop_key_back,
// followed by a short pump and wait so it can register the key. TRUE continues the enumeration.
static BOOL CALLBACK tell_launcher(HWND window, LPARAM self) {
  wchar_t klass[32] = {};
  GetClassNameW(window, klass, 32);
  // Class names longer than 31 characters are cut, so they never match.
  if (window != reinterpret_cast<HWND>(self) && wcscmp(klass, k_launcher_class) == 0) {
    PostMessageW(window, k_msg_stop_key_back, 0, 0);
    for (int i = 0; i < 20; ++i) platform::pump_messages();
    Sleep(40);
  }
  return TRUE;
}

// --- the launch menu and the schedules ---

// The launcher modes only: the launch menu with its hot key, and the
// schedule timers, which start once the launcher's start-up is through.
void Host::start_launch_menu_and_schedules() {
  m_launch->reload();
  // The launch-menu key comes from its own setting, with a fallback.
  register_hot_key(k_hot_key_lunch_menu, u"LunchMenuHotKey", u"14,0");
  ScheduleHost schedules;
  schedules.busy = [this] { return launcher_busy(); };
  schedules.running = [this] { return m_stop->state() != RunState::Idle; };
  // A scheduled slot runs through the launch menu; its last argument marks it as started by a
  // schedule.
  schedules.run_slot = [this](const std::u16string& command, bool separate) { m_launch->run(command, separate, true); };
  schedules.report = [this](const std::u16string& text) { notify(text); };
  // A desktop change pulls the bar back onto a monitor.
  schedules.desktop_changed = [this] {
    RECT r;
    GetWindowRect(m_bar->window(), &r);
    RECT placed = dialogs::keep_on_monitor(r);
    SetWindowPos(m_bar->window(), nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  m_schedules = std::make_unique<ScheduleTimers>(process_settings(), std::move(schedules));
  // A restart's queue is taken over before the timers start.
  m_schedules->resume_from(m_resumed_queue);
  // Started from the loop, after start-up has finished.
  PostMessageW(m_bar->window(), k_msg_schedules, 0, 0);
}

// A launch-menu script plays here; one that a schedule started gives the
// launcher back the script that was loaded before.
void Host::play_launch_script(const std::u16string& spec, bool by_schedule) {
  // Ignored while busy or closing.
  if (m_stop->state() != RunState::Idle || m_closing) return;
  // What to reload afterwards; nothing if no file was loaded.
  std::u16string before = m_loaded ? m_last_spec : u"";
  std::u16string folder = platform::current_directory();
  if (!load_spec(spec, SpecSeparator::Blank)) return;
  play();
  // Only a scheduled run restores the folder and the script that was loaded before.
  if (!by_schedule || before.empty() || m_closing) return;
  platform::set_current_directory(folder);
  load_spec(before, SpecSeparator::Blank);
}

void Host::edit_launch_menu() {
  // One launcher dialog at a time, and only while idle.
  if (m_dialog_open || m_stop->state() != RunState::Idle) return;
  m_dialog_open = true;
  if (show_launch_menu_dialog(m_bar->window(), process_settings())) {
    m_launch->reload();
    // A changed key setting takes effect at once.
    register_hot_key(k_hot_key_lunch_menu, u"LunchMenuHotKey", u"14,0");
  }
  m_dialog_open = false;
}

void Host::edit_schedules() {
  // The same guard as edit_launch_menu.
  if (m_dialog_open || m_stop->state() != RunState::Idle) return;
  m_dialog_open = true;
  if (show_schedule_dialog(m_bar->window(), process_settings()) && m_schedules) m_schedules->load();
  m_dialog_open = false;
}

// --- recording ---

// Starts a recording from the record button ([by_key] false), the key "R",
// the record hot key or "/rec". The stop form is kept on top only for the
// button: a key or the command line leaves the user where they were.
void Host::start_recording(bool by_key) {
  // Needs a working recorder and an idle launcher that is not closing.
  if (!m_recording || !m_recording->available() || m_stop->state() != RunState::Idle || m_closing) return;
  SettingsFile& settings = process_settings();
  // 0 counts as one pass in run_script, so the recording later plays once.
  m_script.repeat = 0;
  ShowWindow(m_log->window(), SW_HIDE);
  std::u16string caption = message(MessageId::StopRecordingCaption);
  SetWindowTextW(m_bar->window(), wide(caption));
  dialogs::environment().app_title = caption;
  // The stop key ends recordings too.
  m_stop_key_registered = register_launcher_hot_key(k_hot_key_stop);
  m_bar->enable(BarButton::Save, true);
  m_bar->enable(BarButton::Play, true);
  RECT bar;
  GetWindowRect(m_bar->window(), &bar);
  ShowWindow(m_bar->window(), SW_HIDE);
  // The stop form comes last: once it shows the recording caption, the
  // capture is running and the person's first action is recorded.
  const LauncherHotKey* stop_key = launcher_hot_key(k_hot_key_stop);
  // The recorder is given the stop hot key read from the same setting.
  bool started = m_recording->start(read_recorder_settings(settings),
                                    read_hot_key(settings.read(k_set, stop_key->setting), stop_key->fallback));
  m_stop->move_to(bar.left, bar.top);
  // Brought to the front only when started by the button and NotActive is not "1".
  m_stop->enter(RunState::Recording, caption, !by_key && settings.read(k_set, u"NotActive") != u"1");
  // On failure the state is already Recording, so stop_recording can end it and restore the bar.
  if (!started) {
    stop_recording();
    return;
  }
  m_bar->set_record_timer(true);
}

// RecTimer: the timer rests while the queue is drained, so that a slow
// conversion never runs into the next tick.
void Host::record_timer() {
  m_bar->set_record_timer(false);
  // Off during the poll and on again only if still recording, since a poll can end the recording.
  if (m_stop->state() != RunState::Recording || !m_recording) return;
  m_recording->poll();
  if (m_stop->state() == RunState::Recording) m_bar->set_record_timer(true);
}

// Ends the recording (stop hot key, stop button, closing the stop form)
// while the bar still shows the recording caption. The lines become the
// launcher's recorded script, which Play runs and Save writes.
void Host::stop_recording() {
  if (m_stop->state() != RunState::Recording || !m_recording) return;
  // Stops only while the bar still shows the recording caption; a second stop finds another
  // caption and returns.
  if (dialogs::window_text(m_bar->window()) != message(MessageId::StopRecordingCaption)) return;
  m_bar->set_record_timer(false);
  m_recorded = m_recording->stop();
  if (m_stop_key_registered) {
    UnregisterHotKey(m_bar->window(), k_hot_key_stop);
    m_stop_key_registered = false;
    tell_others_stop_key();
  }
  // Cp2Clipboard: the lines are joined by CRLF with none after the last.
  if (process_settings().read(k_set, u"Cp2Clipboard") == u"1") {
    std::u16string text;
    for (size_t i = 0; i < m_recorded.size(); ++i) text += (i ? u"\r\n" : u"") + m_recorded[i];
    gui::write_clipboard_text(*m_interpreter, text);
  }
  // With no file loaded, Play runs the recorded lines (run_script's in-memory input).
  m_loaded = false;
  m_caption = message(MessageId::HostUnsaved);
  SetWindowTextW(m_bar->window(), wide(m_caption));
  dialogs::environment().app_title = u"VESK - " + m_caption;
  m_stop->enter(RunState::Idle, m_caption);
  if (m_mode == LaunchMode::Record) {
    // "/rec PATH": the recording goes to PATH with the extension ".VSK".
    ScriptSpec spec = parse_script_spec(m_line.spec, SpecSeparator::CarriageReturn,
                                        {m_program_folder, platform::current_directory(), false});
    // The recording is saved to the absolute path of the "/rec" argument, and the process closes.
    save_recorded(platform::absolute_path(spec.path));
    close();
    return;
  }
  // The bar comes back unless closing or in the tray.
  if (!m_closing && !m_in_tray) {
    ShowWindow(m_bar->window(), SW_SHOW);
    m_bar->focus(BarButton::Play);
  }
  m_bar->enable(BarButton::Save, true);
  m_bar->enable(BarButton::Play, true);
}

// tell_launcher skips this process's own bar.
void Host::tell_others_stop_key() { EnumWindows(tell_launcher, reinterpret_cast<LPARAM>(m_bar->window())); }

int run_host(const CommandLine& line) {
  // The host lives for the whole message loop; run's result is the exit code.
  Host host(line);
  return host.run();
}

}  // namespace vesk::host
#endif
