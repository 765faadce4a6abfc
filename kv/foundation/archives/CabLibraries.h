#pragma once
// libgcab (writing cabinets) and libmspack (reading them), opened when a cabinet is first
// packed or unpacked: few runs touch one, and libgcab brings GIO, GObject and their own
// dependencies, which would otherwise load with every start of the programs.
#include <libgcab.h>
#include <mspack.h>

#include <string>

namespace kv {

struct CabLibraries {
  decltype(&gcab_cabinet_new) cabinetNew;
  decltype(&gcab_cabinet_add_folder) cabinetAddFolder;
  decltype(&gcab_cabinet_write_simple) cabinetWriteSimple;
  decltype(&gcab_folder_new) folderNew;
  decltype(&gcab_folder_add_file) folderAddFile;
  decltype(&gcab_file_new_with_file) fileNewWithFile;
  decltype(&gcab_file_set_attributes) fileSetAttributes;
  decltype(&gcab_file_get_size) fileGetSize;
  decltype(&g_file_new_for_path) gFileNewForPath;
  decltype(&g_file_open_readwrite) gFileOpenReadwrite;
  decltype(&g_io_stream_get_output_stream) gIoStreamGetOutputStream;
  decltype(&g_io_stream_close) gIoStreamClose;
  decltype(&g_object_unref) gObjectUnref;
  decltype(&g_error_free) gErrorFree;
  decltype(&mspack_create_cab_decompressor) createCabDecompressor;
  decltype(&mspack_destroy_cab_decompressor) destroyCabDecompressor;
};

// The libraries' entry points, opened once; null when one could not be opened, with the
// reason in `error`.
const CabLibraries* LoadCabLibraries(std::string& error);

}  // namespace kv
