// A recording of the launcher: the recorder library, its records turned
// into lines as they are read, the lines cleaned up at the end.
#ifdef _WIN32
#include "app/host/recording.h"

#include "recvsk/event_records.h"


namespace vesk::host {
namespace {

template <typename F>
F entry(HMODULE library, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

Recording::Recording(const std::u16string& program_folder, OwnWindows own)
    : m_own(own), m_world(own), m_recorder(m_world) {
  std::u16string path = program_folder + u"\\RecVsk.dll";
  m_library = LoadLibraryExW(reinterpret_cast<const wchar_t*>(path.c_str()), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!m_library) return;
  m_start = entry<StartRecEntry>(m_library, "Start_Rec");
  m_read = entry<ReadRecEntry>(m_library, "Read_Rec");
  m_stop = entry<StopRecEntry>(m_library, "Stop_Rec");
  // "Set_CmdHnd" is the hooks' own business: looked up, never called.
  GetProcAddress(m_library, "Set_CmdHnd");
  if (!m_start || !m_stop) m_read = nullptr;
}

Recording::~Recording() {
  if (m_active && m_stop) m_stop(m_own.launcher);
  if (m_library) FreeLibrary(m_library);
}

bool Recording::start(const recorder::RecorderSettings& settings, const std::optional<HotKey>& stop_key) {
  if (!available()) return false;
  if (m_active) m_stop(m_own.launcher);
  m_filter = StopKeyFilter(stop_key ? hot_key_codes(*stop_key) : std::vector<uint32_t>{});
  m_world.reset();
  m_recorder.start(settings);
  m_active = m_start(m_own.launcher, settings.high_level()) != FALSE;
  return m_active;
}

void Recording::poll() {
  if (!m_active) return;
  for (const char* record = m_read(m_own.launcher); record && *record; record = m_read(m_own.launcher))
    for (const std::string& passed : m_filter.take(record)) {
      m_world.set_key_focus(reinterpret_cast<HWND>(static_cast<uintptr_t>(recvsk::key_record_focus(passed))));
      m_recorder.add_record(passed);
    }
  m_world.set_key_focus(nullptr);
}

std::vector<std::u16string> Recording::stop() {
  if (m_active) {
    poll();
    m_stop(m_own.launcher);
    m_active = false;
  }
  m_filter.clear();
  m_recorder.stop();
  return m_recorder.lines();
}

}  // namespace vesk::host
#endif
