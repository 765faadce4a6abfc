#pragma once
// Calls of the current function list once their arguments are evaluated: the built-in
// functions run here; sub-programs and library routines go to the run machine through
// their hook slots.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct RunElType;
struct RunElLine;

// Run-error numbers of the built-in functions.
constexpr int32_t kErrExpOverflow = 16;
constexpr int32_t kErrInvalidArguments = 28;
constexpr int32_t kErrTangent = 29;
constexpr int32_t kErrLogarithm = 30;
constexpr int32_t kErrRoundRange = 31;
constexpr int32_t kErrUnknownFunction = 125;
constexpr int32_t kErrArgumentRange = 126;
constexpr int32_t kErrMonth = 127;
constexpr int32_t kErrYear = 128;
constexpr int32_t kErrConversionOverflow = 228;

// Function n of the current list on the argument line (argument k is element k). The
// result becomes a fresh "I" element: number 0 or the empty text unless the function
// gives a value. Run errors go to the current error. A number beyond the list (or any
// number while no list is current) is run error 125; so is a built-in number that is no
// built-in function, and arguments missing or of the wrong kind are run error 28.
// Whole-number arguments that do not fit int32 throw RangeError (Checked.h).
void ExecuteBuiltinFunction(int32_t n, RunElLine& args, RunElLine& outParams, RunElType& result);

// The built-in functions that reach bases, dialogs and views live in their own module,
// which installs each here by number. Until one is installed, a call reports that the
// function is not available.
using BuiltinFunctionProc = void (*)(RunElLine& args, RunElType& result);
void SetBuiltinFunction(int32_t n, BuiltinFunctionProc proc);
BuiltinFunctionProc GetBuiltinFunction(int32_t n);

// Argument readers for those modules: argument k (1-based) as a number, a whole number
// (rounded half to even; RangeError beyond int32) or a text; 0 or empty when absent.
double ArgNumber(const RunElLine& args, int32_t k);
int32_t ArgWhole(const RunElLine& args, int32_t k);
std::string ArgText(const RunElLine& args, int32_t k);
void SetResultNumber(RunElType& result, double value);
void SetResultText(RunElType& result, std::string_view text);

// Names in cp1251: weekday 0 (Sunday) .. 6, month 1 .. 12; empty outside.
std::string WeekdayNameOf(int32_t day);
std::string MonthNameOf(int32_t month);
// The number of NUMFORMAT: x in a field of `width` with `decimals` decimals; unless
// `keepZeros`, trailing zeros after the point and then the point are dropped.
std::string FormatNumberField(double x, int32_t width, int32_t decimals, bool keepZeros);
// HEXTODEC: "#FF", "$FF" and "FF" all read 255; an unreadable text gives 0.
double HexTextToNumber(std::string_view text);

}  // namespace kv
