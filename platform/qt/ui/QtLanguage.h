#pragma once
// Qt's own dialogs (files, colours, printing, message boxes) in the program's language,
// whatever the system's locale says: Qt's Bulgarian catalogue with the few texts it
// lacks, the program's default locale for numbers and dates, and the file dialogs'
// sizes, types and dates, which Qt writes in the system's locale, written in it.
namespace platform {

// Called as the program's language is set and again at each change.
void ApplyQtLanguage(bool bulgarian);

}  // namespace platform
