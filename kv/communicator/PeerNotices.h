#pragma once
// What one client tells another in words (notices, refusals, the ends of transfers)
// travels in one form, the protocol's, whatever language the sender's configuration
// speaks: the peers and their programs read it back as it is. A client shows what it is
// told in its own configuration's language.
#include <string>
#include <string_view>

#include "platform/PeerPhrases.h"

namespace kv::communicator::notice {

// "%": a name or a number, kept; "$": another of these, said in turn.
inline constexpr platform::PeerPhrase kFilesRefusedHere{"Не можете да пращате файлове тук $",
                                                        "You cannot send files here $",
                                                        "Не можете да пращате файлове тук $"};
inline constexpr platform::PeerPhrase kChannelBusy{"Файловият канал е зает", "The file channel is busy",
                                                   "Файловият канал е зает"};
inline constexpr platform::PeerPhrase kFileRefused{"Файлът е отказан %", "The file is refused %", "Файлът е отказан %"};
inline constexpr platform::PeerPhrase kBrokenOffBy{"Файлът е прекъснат от %", "The file was broken off by %",
                                                   "Файлът е прекъснат от %"};
inline constexpr platform::PeerPhrase kFileComing{"Файл %", "File %", "Файл %"};
inline constexpr platform::PeerPhrase kNotTheSame{"Не е същото", "Not the same", "Не е същото"};
inline constexpr platform::PeerPhrase kLockedDone{"Заключен успешно", "Locked", "Заключен успешно"};
inline constexpr platform::PeerPhrase kUnlockedDone{"Отключен успешно", "Unlocked", "Отключен успешно"};
inline constexpr platform::PeerPhrase kForNobody{"За никой не е разрешено", "Allowed for nobody",
                                                 "За никой не е разрешено"};
inline constexpr platform::PeerPhrase kLocked{"Заключен", "Locked", "Заключен"};
inline constexpr platform::PeerPhrase kNotInList{"Не е в списъка", "Not in the list", "Не е в списъка"};
inline constexpr platform::PeerPhrase kByDefault{"по подразбиране", "by default", "по подразбиране"};
inline constexpr platform::PeerPhrase kNoAutoReceive{"Забранен е автоматичен прием на файлове",
                                                     "Taking files without asking is not allowed",
                                                     "Забранен е автоматичен прием на файлове"};
inline constexpr platform::PeerPhrase kNotPossible{"not possible", "not possible", "не е възможно"};
inline constexpr platform::PeerPhrase kNotHere{"you are not here", "you are not here", "не сте тук"};
inline constexpr platform::PeerPhrase kFileNotFound{"File Not found %", "File Not found %", "Файлът не е намерен %"};
inline constexpr platform::PeerPhrase kProgramError{"Error \"%\"", "Error \"%\"", "Грешка \"%\""};

// The wire form, its slots filled in order.
inline std::string Wire(const platform::PeerPhrase& phrase, std::initializer_list<std::string_view> parts = {}) {
  return platform::PeerWire(phrase, parts);
}

// A peer's words (or a reason of the access list, which travels as they do) in this
// configuration's language; text of any other kind as it came.
std::string Said(std::string_view wire);

}  // namespace kv::communicator::notice
