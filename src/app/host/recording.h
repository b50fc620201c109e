// A recording of the launcher: the recorder library RecVsk.dll beside the
// program, the converter that turns its event records into script lines,
// and the desktop they are asked about. Windows only.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/host/recorder_world_win32.h"
#include "app/host/stop_key_filter.h"
#include "app/recorder/recorder.h"

namespace vesk::host {

// The library's entries as the host calls them.
using StartRecEntry = BOOL(WINAPI*)(HWND launcher, BOOL high_level);
using ReadRecEntry = const char*(WINAPI*)(HWND launcher);
using StopRecEntry = void(WINAPI*)(HWND launcher);

class Recording {
 public:
  // Loads "RecVsk.dll" from [program_folder] (only there: a library of
  // that name elsewhere on the search path is never taken).
  Recording(const std::u16string& program_folder, OwnWindows own);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // The library and its entry "Read_Rec" are there.
  bool available() const { return m_read != nullptr; }
  bool active() const { return m_active; }

  // Clears the recorder's state and starts capturing; false when the
  // library refused. [stop_key] is the hot key that ends the recording,
  // which is kept out of it.
  bool start(const recorder::RecorderSettings& settings, const std::optional<HotKey>& stop_key);
  // Reads every queued record and converts it.
  void poll();
  // Ends capturing and returns the cleaned-up lines.
  std::vector<std::u16string> stop();

 private:
  HMODULE m_library = nullptr;
  StartRecEntry m_start = nullptr;
  ReadRecEntry m_read = nullptr;
  StopRecEntry m_stop = nullptr;
  OwnWindows m_own;
  Win32RecorderWorld m_world;
  recorder::Recorder m_recorder;
  StopKeyFilter m_filter;
  bool m_active = false;
};

}  // namespace vesk::host
