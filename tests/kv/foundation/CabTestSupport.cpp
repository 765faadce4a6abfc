/*
 * Builds a cabinet file straight through libgcab: the members go into one folder in the order
 * given, under exactly the names passed, and the result replaces whatever stood at the path.
 */
#include "CabTestSupport.h"

#include <gtest/gtest.h>
#include <libgcab.h>

namespace kvtest {

void WriteRawCabinet(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members,
                     bool compress) {
  GCabCabinet* cab = gcab_cabinet_new();
  GCabFolder* folder = gcab_folder_new(compress ? GCAB_COMPRESSION_MSZIP : GCAB_COMPRESSION_NONE);
  for (const auto& [name, data] : members) {
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    GCabFile* f = gcab_file_new_with_bytes(name.c_str(), bytes);
    // ASSERT_TRUE leaves only this function, so after a failure here the caller goes on.
    ASSERT_TRUE(gcab_folder_add_file(folder, f, FALSE, nullptr, nullptr));
    // The folder keeps its own reference to the file.
    g_object_unref(f);
    g_bytes_unref(bytes);
  }
  ASSERT_TRUE(gcab_cabinet_add_folder(cab, folder, nullptr));
  GFile* file = g_file_new_for_path(path.c_str());
  GFileOutputStream* out = g_file_replace(file, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(gcab_cabinet_write_simple(cab, G_OUTPUT_STREAM(out), nullptr, nullptr, nullptr, nullptr));
  g_output_stream_close(G_OUTPUT_STREAM(out), nullptr, nullptr);
  g_object_unref(out);
  g_object_unref(file);
  g_object_unref(folder);
  g_object_unref(cab);
}

}  // namespace kvtest
