// What the fuzz targets share: scratch folders on a memory file system, a silenced log, files
// written whole, and the game context that some readers reach through the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/link_script.h"
#include "platform/engine.h"

namespace ud::fuzz {

/// A new empty folder named after `name`: under /dev/shm where there is one, so that the many
/// writes and syncs of a run cost no disk; removed when the process exits normally.
std::string scratch_dir(std::string_view name);
/// Drops every log line from now on: the readers log each fault they meet, and faults are all
/// the fuzzer feeds them. UD_FUZZ_LOG=1 in the environment keeps them.
void silence_log();
/// Writes `bytes` to `path` whole, replacing the file; ends the process when it cannot, since
/// the target would then test nothing.
void write_file(const std::string& path, std::span<const uint8_t> bytes);
void write_file(const std::string& path, std::string_view text);
/// The context scene the game starts with (the event system, the canvas and the app context),
/// loaded into `engine`; the app context has started.
Link_Script& start_context(Engine& engine);
/// Folds a value the target computed into a sink the optimiser cannot see through, so that the
/// code computing it stays in.
void use(size_t value);
/// The fuzz input as text.
inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace ud::fuzz

/// libFuzzer's entry, defined by each target; replay_main.cpp calls it in the normal builds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
