#include "base/path_service.h"

#include <map>
#include <vector>

#include "base/base_paths.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/lazy_instance.h"
#include "base/lock.h"

namespace base {

namespace {

// The process's lookup state. Providers are kept in asking order: those
// registered at run time in front, the Windows one, then the generic one.
struct PathData {
  PathData() : cache_disabled(false), generation(0) {
    providers.push_back(&PathProviderWin);
    providers.push_back(&PathProvider);
  }

  LockImpl lock;
  std::map<int, FilePath> cache;
  std::map<int, FilePath> overrides;
  bool cache_disabled;
  // Counts the clearings of the cache (overrides, their removal, disabling):
  // an answer worked out across one is not cached.
  unsigned generation;
  std::vector<PathService::ProviderFunc> providers;
};

LazyInstance<PathData> g_path_data = LAZY_INSTANCE_INITIALIZER;

PathService::LookupPause g_lookup_pause = nullptr;

PathData* GetPathData() { return g_path_data.Pointer(); }

// Under the lock: the cached or overridden answer for |key|. Without one,
// the providers to ask and the cache's generation, read in the same hold:
// an override that lands after it raises the generation, so the providers'
// answer is not cached over it.
bool LookUpKnownPath(PathData* data, int key, FilePath* result,
                     std::vector<PathService::ProviderFunc>* providers,
                     unsigned* generation) {
  AutoLock scoped_lock(data->lock);
  if (!data->cache_disabled) {
    auto cached = data->cache.find(key);
    if (cached != data->cache.end()) {
      *result = cached->second;
      return true;
    }
  }
  auto overridden = data->overrides.find(key);
  if (overridden == data->overrides.end()) {
    *providers = data->providers;
    *generation = data->generation;
    return false;
  }
  *result = overridden->second;
  if (!data->cache_disabled) data->cache[key] = overridden->second;
  return true;
}

// Outside the lock: providers may ask the service themselves.
bool AskProviders(const std::vector<PathService::ProviderFunc>& providers,
                  int key, FilePath* result) {
  for (PathService::ProviderFunc provider : providers) {
    FilePath answer;
    if (provider(key, &answer)) {
      *result = answer;
      return true;
    }
  }
  return false;
}

}  // namespace

// static
bool PathService::Get(int key, FilePath* result) {
  if (key == DIR_CURRENT) return GetCurrentDirectory(result);

  PathData* data = GetPathData();
  std::vector<ProviderFunc> providers;
  unsigned generation = 0;
  if (LookUpKnownPath(data, key, result, &providers, &generation))
    return true;
  if (g_lookup_pause) g_lookup_pause(key);

  FilePath path;
  if (!AskProviders(providers, key, &path)) return false;
  if (path.empty()) return false;
  if (!path.IsAbsolute()) {
    path = MakeAbsoluteFilePath(path);
    if (path.empty()) return false;
  }

  {
    AutoLock scoped_lock(data->lock);
    // An override of this key, or of one it derives from, came while the
    // providers worked: the answer may be stale, so it is not kept.
    if (!data->cache_disabled && data->generation == generation)
      data->cache[key] = path;
  }
  *result = path;
  return true;
}

// static
bool PathService::Override(int key, const FilePath& path) {
  return OverrideAndCreateIfNeeded(key, path, true);
}

// static
bool PathService::OverrideAndCreateIfNeeded(int key, const FilePath& path,
                                            bool create) {
  // The file keys name files: there is no folder to make for them.
  const bool names_file = key == FILE_EXE || key == FILE_MODULE;
  if (create && !names_file && !DirectoryExists(path) && !CreateDirectory(path))
    return false;

  FilePath absolute = MakeAbsoluteFilePath(path);
  if (absolute.empty()) return false;

  PathData* data = GetPathData();
  AutoLock scoped_lock(data->lock);
  // Answers derived from the old value (DIR_EXE from FILE_EXE, say) may be
  // cached: forget them all.
  data->cache.clear();
  ++data->generation;
  data->overrides[key] = absolute;
  return true;
}

// static
bool PathService::RemoveOverride(int key) {
  PathData* data = GetPathData();
  AutoLock scoped_lock(data->lock);
  auto overridden = data->overrides.find(key);
  if (overridden == data->overrides.end()) return false;
  data->cache.clear();
  ++data->generation;
  data->overrides.erase(overridden);
  return true;
}

// static
void PathService::RegisterProvider(ProviderFunc provider) {
  PathData* data = GetPathData();
  AutoLock scoped_lock(data->lock);
  data->providers.insert(data->providers.begin(), provider);
}

// static
void PathService::SetLookupPauseForTesting(LookupPause pause) {
  g_lookup_pause = pause;
}

// static
void PathService::DisableCache() {
  PathData* data = GetPathData();
  AutoLock scoped_lock(data->lock);
  data->cache.clear();
  ++data->generation;
  data->cache_disabled = true;
}

}  // namespace base
