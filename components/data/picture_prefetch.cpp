// The prefetch thread and the hand-over of its results.
//
// The list of pictures is made on the thread, then fixed: after that only an entry's result and
// flags change, always under the mutex. The thread decodes the entries in the order the
// definitions name them, which is the order in which a form asks for them, so the first one is
// ready soonest. Only the main thread starts, stops and takes; the state lives on the heap and
// is released by StopPicturePrefetch alone, so a process that ends early (the toolkit finding
// no display ends it inside its initialisation) never destroys it under the running thread.
#include "picture_prefetch.h"

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "glib_glue.h"
#include "icon_directory.h"
#include "icon_file.h"
#include "picture_file.h"
#include "window_definition.h"

namespace {

// One picture named by a definition, and what became of it.
struct Entry {
  BytesPtr bytes;  // the resource's data, held so that its address stays valid
  const void* data = nullptr;
  std::size_t size = 0;
  PictureKind kind = PictureKind::Picture;
  bool done = false;   // decoded, or failed
  bool taken = false;  // handed out
  RefPtr<GdkPixbuf> picture;
  std::exception_ptr error;
};

struct Prefetch {
  std::mutex mutex;
  std::condition_variable changed;  // the list is made, or an entry is done
  bool listed = false;
  std::vector<Entry> entries;
  std::atomic<bool> stopping{false};  // set by the stop: decode nothing more
  std::thread thread;
};

// The prefetch under way, between StartPicturePrefetch and StopPicturePrefetch.
Prefetch* prefetch = nullptr;

PictureKind KindOf(const void* data, std::size_t size) {
  return StartsAsIconContainer({static_cast<const unsigned char*>(data), size})
             ? PictureKind::Icon
             : PictureKind::Picture;
}

// Adds an entry for every property of `node` and its children that names a resource.
void ListResources(const DefinitionNode& node, std::vector<Entry>& entries) {
  for (const DefinitionProperty& p : node.properties) {
    if (p.resource.empty()) continue;
    BytesPtr bytes(
        g_resources_lookup_data(p.resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!bytes) continue;  // the form reports the missing resource itself when it loads
    Entry entry;
    gsize size = 0;
    entry.data = g_bytes_get_data(bytes.get(), &size);
    entry.size = size;
    // A picture decoded when the program was built: the form wraps its pixels where they lie.
    if (StartsAsPixdata(entry.data, entry.size)) continue;
    entry.kind = KindOf(entry.data, entry.size);
    entry.bytes = std::move(bytes);
    entries.push_back(std::move(entry));
  }
  for (const DefinitionNode& child : node.children) ListResources(child, entries);
}

// The pictures that the definitions under `folder` name. A definition that cannot be read
// names none here: the form reports its fault itself when it loads.
std::vector<Entry> ListPictures(const std::string& folder) {
  std::vector<Entry> entries;
  const StrvPtr names(
      g_resources_enumerate_children(folder.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!names) return entries;
  for (gchar** name = names.get(); *name; ++name) {
    BytesPtr text(
        g_resources_lookup_data((folder + *name).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!text) continue;
    gsize size = 0;
    const auto* chars = static_cast<const char*>(g_bytes_get_data(text.get(), &size));
    try {
      ListResources(ParseWindowDefinition(std::string_view(chars, size)), entries);
    } catch (...) {
      continue;
    }
  }
  return entries;
}

void Decode(const Entry& entry, RefPtr<GdkPixbuf>& picture, std::exception_ptr& error) {
  try {
    picture = entry.kind == PictureKind::Icon ? DecodeIconNow(entry.data, entry.size)
                                              : DecodePictureNow(entry.data, entry.size);
  } catch (...) {
    error = std::current_exception();
  }
}

// The thread: lists the pictures, then decodes them one after the other.
void Run(Prefetch& state, const std::string& folder) noexcept {
  std::vector<Entry> entries;
  try {
    entries = ListPictures(folder);
  } catch (...) {
    entries.clear();  // out of memory: nothing is decoded ahead
  }
  std::size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.entries = std::move(entries);
    state.listed = true;
    count = state.entries.size();
  }
  state.changed.notify_all();
  for (std::size_t i = 0; i < count && !state.stopping.load(); ++i) {
    // The entry's data never changes once listed; only its result is written, under the lock.
    RefPtr<GdkPixbuf> picture;
    std::exception_ptr error;
    Decode(state.entries[i], picture, error);
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      state.entries[i].picture = std::move(picture);
      state.entries[i].error = error;
      state.entries[i].done = true;
    }
    state.changed.notify_all();
  }
}

}  // namespace

void StartPicturePrefetch(const char* folder) {
  if (prefetch) return;
  auto* state = new Prefetch;
  try {
    state->thread = std::thread(Run, std::ref(*state), std::string(folder));
  } catch (...) {
    delete state;  // no thread: every picture is decoded where it is used
    return;
  }
  prefetch = state;
}

void StopPicturePrefetch() noexcept {
  Prefetch* state = prefetch;
  prefetch = nullptr;
  if (!state) return;
  // Whatever is still undecoded is left: nobody will take it. A decoding under way finishes.
  state->stopping.store(true);
  state->thread.join();
  delete state;
}

std::optional<RefPtr<GdkPixbuf>> TakePrefetchedPicture(const void* data, std::size_t size,
                                                       PictureKind kind) {
  if (!prefetch) return std::nullopt;
  std::unique_lock<std::mutex> lock(prefetch->mutex);
  prefetch->changed.wait(lock, [] { return prefetch->listed; });
  for (Entry& entry : prefetch->entries) {
    if (entry.taken || entry.data != data || entry.size != size || entry.kind != kind) continue;
    entry.taken = true;
    prefetch->changed.wait(lock, [&entry] { return entry.done; });
    if (entry.error) std::rethrow_exception(entry.error);
    return std::move(entry.picture);
  }
  return std::nullopt;
}
