#include "kv/foundation/archives/CabLibraries.h"

#include <dlfcn.h>

#include "kv/foundation/InterfaceTexts.h"

namespace kv {

namespace {

struct Loaded {
  CabLibraries entries{};
  bool ok = false;
  std::string missing;  // the library or entry that was not found
};

template <typename F>
bool Bind(void* library, const char* name, F& entry, std::string& error) {
  entry = reinterpret_cast<F>(dlsym(library, name));
  if (!entry && error.empty()) error = name;
  return entry != nullptr;
}

Loaded Load() {
  Loaded l;
  // The handles stay open for the life of the process: the entries point into them.
  void* gcab = dlopen("libgcab-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
  void* mspack = gcab ? dlopen("libmspack.so.0", RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!gcab || !mspack) {
    l.missing = gcab ? "libmspack.so.0" : "libgcab-1.0.so.0";
    return l;
  }
  CabLibraries& e = l.entries;
  std::string& err = l.missing;
  // GIO, GObject and GLib come with libgcab, so its handle finds their entries too.
  // Every entry is bound, so the error names all that are missing, not the first.
  bool ok = true;
  ok &= Bind(gcab, "gcab_cabinet_new", e.cabinetNew, err);
  ok &= Bind(gcab, "gcab_cabinet_add_folder", e.cabinetAddFolder, err);
  ok &= Bind(gcab, "gcab_cabinet_write_simple", e.cabinetWriteSimple, err);
  ok &= Bind(gcab, "gcab_folder_new", e.folderNew, err);
  ok &= Bind(gcab, "gcab_folder_add_file", e.folderAddFile, err);
  ok &= Bind(gcab, "gcab_file_new_with_file", e.fileNewWithFile, err);
  ok &= Bind(gcab, "gcab_file_set_attributes", e.fileSetAttributes, err);
  ok &= Bind(gcab, "gcab_file_get_size", e.fileGetSize, err);
  ok &= Bind(gcab, "g_file_new_for_path", e.gFileNewForPath, err);
  ok &= Bind(gcab, "g_file_open_readwrite", e.gFileOpenReadwrite, err);
  ok &= Bind(gcab, "g_io_stream_get_output_stream", e.gIoStreamGetOutputStream, err);
  ok &= Bind(gcab, "g_io_stream_close", e.gIoStreamClose, err);
  ok &= Bind(gcab, "g_object_unref", e.gObjectUnref, err);
  ok &= Bind(gcab, "g_error_free", e.gErrorFree, err);
  ok &= Bind(mspack, "mspack_create_cab_decompressor", e.createCabDecompressor, err);
  ok &= Bind(mspack, "mspack_destroy_cab_decompressor", e.destroyCabDecompressor, err);
  l.ok = ok;
  return l;
}

}  // namespace

const CabLibraries* LoadCabLibraries(std::string& error) {
  static const Loaded loaded = Load();
  if (!loaded.ok) {
    // Said as it is met, in the language of the moment.
    error = ConfigurationSays("the cabinet libraries lack ", "библиотеките за кабинети нямат ") + loaded.missing;
    return nullptr;
  }
  return &loaded.entries;
}

}  // namespace kv
