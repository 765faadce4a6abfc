#pragma once
// The DOS Cyrillic code page (866) beside Windows-1251: the letters, Ё/ё and the few
// signs both pages share move between them; every other byte stays as it is, so box
// drawing and control bytes pass through untouched.
namespace platform {

unsigned char Cp866ToCp1251(unsigned char c);
unsigned char Cp1251ToCp866(unsigned char c);

}  // namespace platform
