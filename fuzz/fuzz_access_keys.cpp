// Key and access-list command texts from peers. Decoding never reads past the text and a
// decoded text encodes and decodes back to itself; unlock, lock and ADMIN texts leave the
// access list within its bounds with lower-case names and keys of five or more.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/NetworkFuzzSeeds.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/network/client/AccessList.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (fuzzseeds::WriteSeeds({"\x01" + qdw::EncodeKeyText("secret", 12), "\x02" + qdw::EncodeKeyText("ADD carol keyke", 30),
                             "\x03" + qdw::EncodeKeyText("KEY ann fresh1", 30), "\x00" + qdw::EncodeKeyText("REM ann", 30),
                             std::string("\x04short")}))
    std::exit(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (int n : {12, 30}) {
    std::string plain;
    if (qdw::DecodeKeyText(text, n, plain)) {
      const std::string again = qdw::EncodeKeyText(plain, n);
      Check(again.size() == static_cast<size_t>(2 * n + 2) && again.find('\r') == std::string::npos);
      std::string back;
      Check(qdw::DecodeKeyText(again, n, back) && back == qdw::TrimBlanksLong(plain.substr(0, static_cast<size_t>(n))));
    }
    const std::string e = qdw::EncodeKeyText(text, n);
    std::string back;
    Check(qdw::DecodeKeyText(e, n, back));
    Check(back == qdw::TrimBlanksLong(text.substr(0, std::min(text.size(), static_cast<size_t>(n)))));
  }

  qdw::ResetAccessList();
  qdw::AccessList.acceptMode = data[0] % 4;
  qdw::AddAccessEntry("ann", "secret", 2);
  switch (data[0] % 3) {
    case 0: qdw::UnlockAccess("ann", text); break;
    case 1:
      qdw::UnlockAccess("ann", qdw::EncodeKeyText("secret", 12));
      qdw::LockAccess("ann", text);
      break;
    default: qdw::ApplyAdminCommand(text); break;
  }
  Check(qdw::AccessList.count >= 0 && qdw::AccessList.count <= qdw::kAccessListSize);
  for (int i = 0; i < qdw::AccessList.count; ++i) {
    const qdw::AccessEntry& en = qdw::AccessList.entries[static_cast<size_t>(i)];
    Check(!en.name.empty() && en.name.size() <= qdw::kAccessNameLength && en.key.size() >= qdw::kMinKeyLength);
    Check(en.name == qdw::LowcaseCyrText(en.name));
  }
  return 0;
}
